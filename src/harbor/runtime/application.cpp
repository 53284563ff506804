#include "harbor/runtime/application.h"

#include "harbor/platform/os.h"
#include "harbor/shared/fatal.h"
#include "harbor/support/log.h"

namespace harbor {

Application::Application(ApplicationContext context, CallKey call_key, std::unique_ptr<platform::Backend> backend)
    : m_context(std::move(context)),
      m_call_key(std::move(call_key)),
      m_backend(std::move(backend)),
      m_arguments(platform::process_arguments()) {}

Result<void> Application::register_plugin(ApplicationHandle& handle, PluginDescriptor plugin) {
  // Held across the setup, so two registrations of one name cannot both pass the check;
  // recursive because a setup may ask the registry (or register another plugin) itself.
  std::lock_guard lock(m_plugins_lock);
  if (plugin.setup) {
    const JsonValue* settings = m_context.config.plugins.find(plugin.name);
    if (auto r = plugin.setup(handle, settings); !r)
      return make_error("failed to initialize plugin `" + plugin.name + "`: " + r.error().message);
  }
  // A later registration of a name replaces the earlier one, page scripts included.
  std::erase_if(m_plugins, [&](const RegisteredPlugin& p) { return p.name == plugin.name; });
  m_plugins.push_back({std::move(plugin.name), std::move(plugin.page_scripts)});
  return {};
}

std::vector<std::string> Application::plugin_page_scripts() const {
  std::lock_guard lock(m_plugins_lock);
  std::vector<std::string> scripts;
  for (const auto& plugin : m_plugins) scripts.insert(scripts.end(), plugin.page_scripts.begin(), plugin.page_scripts.end());
  return scripts;
}

std::vector<std::string> Application::plugin_names() const {
  std::lock_guard lock(m_plugins_lock);
  std::vector<std::string> names;
  for (const auto& plugin : m_plugins) names.push_back(plugin.name);
  return names;
}

std::shared_ptr<Window> Application::get_window(const std::string& label) const {
  auto it = m_windows.find(label);
  return it == m_windows.end() ? nullptr : it->second;
}

std::vector<std::string> Application::window_labels() const {
  std::vector<std::string> labels;
  for (const auto& [label, window] : m_windows) labels.push_back(label);
  return labels;
}

Result<std::string> first_page_url(const WindowUrl& url, std::string_view base) {
  if (const auto* absolute = std::get_if<support::Url>(&url.value)) return absolute->href();
  const auto& path = std::get<WindowUrl::AppPath>(url.value).path;
  if (base.empty()) return std::string();
  if (path == "index.html") return std::string(base);
  auto joined = support::Url::parse(path, base);
  if (!joined) return make_error("invalid application path `" + path + "`: " + joined.error().message);
  return joined->href();
}

Result<std::shared_ptr<Window>> Application::create_window(const WindowSettings& settings) {
  // A label names one window only.
  if (m_windows.count(settings.label)) return make_error("a window with label `" + settings.label + "` already exists");
  platform::WebViewOptions webview = m_webview_options(settings);
  if (webview.initial_url.empty()) {
    const auto& frontend = m_context.config.build.frontend_dist;
    auto first = first_page_url(settings.url, frontend ? frontend->url.href() : std::string());
    if (!first) return first.take_error();
    webview.initial_url = std::move(first).value();
  }
  if (webview.identifier.empty()) webview.identifier = m_context.config.identifier;
  platform::WindowCallbacks callbacks;
  const std::string label = settings.label;
  callbacks.on_close_requested = [this, label] { return !m_close_hook || m_close_hook(label); };
  callbacks.on_destroyed = [this, label] { on_window_destroyed(label); };
  auto native = m_backend->create_window(settings, m_context.default_window_icon, std::move(callbacks), std::move(webview));
  if (!native) return native.take_error();
  auto window = std::make_shared<Window>(label, std::move(native).value());
  m_windows[label] = window;
  return window;
}

void Application::on_window_destroyed(const std::string& label) {
  auto it = m_windows.find(label);
  if (it == m_windows.end()) return;
  // The native window is inside its own callback: release it once that has returned.
  m_backend->post([gone = std::move(it->second)] {});
  m_windows.erase(it);
  if (m_destroyed_hook) m_destroyed_hook(label);
  // The last window gone ends the loop normally.
  if (m_windows.empty()) m_backend->quit(0);
}

Result<void> ApplicationHandle::exit(int code) const {
  auto* backend = &m_app->backend();
  if (!backend->running()) return make_error("the event loop is no longer running");
  backend->post([backend, code] { backend->quit(code); });
  return {};
}

Result<void> ApplicationHandle::request_restart() const {
  m_app->set_restart_mark();
  return exit(kRestartExitCode);
}

void Application::add_exit_cleanup(std::function<void()> cleanup) {
  std::lock_guard lock(m_cleanup_lock);
  m_exit_cleanups.push_back(std::move(cleanup));
}

void Application::clean_up_before_exit() {
  std::vector<std::function<void()>> cleanups;
  {
    std::lock_guard lock(m_cleanup_lock);
    if (m_cleaned_up) return;
    m_cleaned_up = true;
    cleanups.swap(m_exit_cleanups);
  }
  for (auto it = cleanups.rbegin(); it != cleanups.rend(); ++it) (*it)();
}

namespace {
constexpr char kProcessLogTarget[] = "harbor::process";
}  // namespace

void on_exit_event(const ApplicationHandle& app) {
  app.clean_up_before_exit();
  if (app.app().restart_marked()) restart_process(app);
}

void restart_process(const ApplicationHandle& app) {
  const auto& path = platform::starting_executable_path();
  if (!path) platform::exit_process(0);
  const auto& args = app.app().arguments();
  const std::vector<std::string> rest(args.empty() ? args.end() : args.begin() + 1, args.end());
  if (auto started = platform::start_detached_process(*path, rest); !started)
    log::write(log::Level::Error, kProcessLogTarget, "failed to restart app: " + started.error().message);
  platform::exit_process(0);
}

namespace {

Result<void> initialise_plugins(ApplicationHandle& handle, std::vector<PluginDescriptor> plugins) {
  for (auto& plugin : plugins)
    if (auto r = handle.register_plugin(std::move(plugin)); !r) return r;
  return {};
}

void setup_application(ApplicationHandle& handle, SetupCallback& setup) {
  Application& app = handle.app();
  app.mark_setup_done();
  for (const auto& settings : app.context().config.app.windows) {
    if (!settings.create) continue;
    if (auto window = app.create_window(settings); !window) fatal_stop("Failed to setup app: " + window.error().message);
  }
  if (app.context().assets) app.context().assets->setup();
  SetupCallback hook = std::move(setup);
  setup = nullptr;
  if (hook)
    if (auto r = hook(handle); !r) fatal_stop("Failed to setup app: " + r.error().message);
}

}  // namespace

Result<int> run_application_with(ApplicationBuilder builder, ApplicationContext context,
                                 std::unique_ptr<platform::Backend> backend, const CoreInstaller& install_core,
                                 std::optional<ApplicationHandle>* handle_out) {
  auto setup = builder.take_setup_hook();
  auto app = std::make_shared<Application>(std::move(context), builder.call_key(), std::move(backend));
  ApplicationHandle handle(app);
  if (handle_out) handle_out->emplace(handle);
  if (install_core)
    if (auto r = install_core(handle); !r) return r.take_error();
  if (auto r = initialise_plugins(handle, builder.take_plugins()); !r) return r.take_error();
  return app->backend().run([&] { setup_application(handle, setup); });
}

}  // namespace harbor
