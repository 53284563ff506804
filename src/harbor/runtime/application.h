// The running application, its cheap handle, and run_application.
#pragma once

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "harbor/platform/backend.h"
#include "harbor/runtime/builder.h"
#include "harbor/runtime/config.h"

namespace harbor {

/// A window of the application. Its native part lives on the event-loop thread.
class Window {
 public:
  Window(std::string label, std::unique_ptr<platform::NativeWindow> native)
      : m_label(std::move(label)), m_native(std::move(native)) {}
  const std::string& label() const { return m_label; }
  platform::NativeWindow* native() const { return m_native.get(); }
  /// Taken, for example, to read the label while access rules are checked.
  std::mutex& lock() const { return m_lock; }

 private:
  friend class Application;
  std::string m_label;
  std::unique_ptr<platform::NativeWindow> m_native;
  mutable std::mutex m_lock;
};

class Application {
 public:
  Application(ApplicationContext context, CallKey call_key, std::unique_ptr<platform::Backend> backend);

  const ApplicationContext& context() const { return m_context; }
  const CallKey& call_key() const { return m_call_key; }
  platform::Backend& backend() { return *m_backend; }

  /// Plugin registry: initialises the plugin with its settings entry and records it in
  /// place of any earlier plugin of that name. A failed setup registers nothing.
  Result<void> register_plugin(ApplicationHandle& handle, PluginDescriptor plugin);
  std::vector<std::string> plugin_names() const;
  /// Page scripts of the registered plugins, in registration order.
  std::vector<std::string> plugin_page_scripts() const;

  /// Windows by label (event-loop thread).
  std::shared_ptr<Window> get_window(const std::string& label) const;
  /// The labels of all windows (event-loop thread).
  std::vector<std::string> window_labels() const;
  Result<std::shared_ptr<Window>> create_window(const WindowSettings& settings);

  /// Managed state, one value per type.
  template <class T>
  void manage(std::shared_ptr<T> value) {
    std::lock_guard lock(m_state_lock);
    m_state[std::type_index(typeid(T))] = std::move(value);
  }
  /// The managed value of type T, made default when there is none yet; one value for
  /// every caller, also when several threads ask first at once.
  template <class T>
  std::shared_ptr<T> state_or_create() {
    std::lock_guard lock(m_state_lock);
    auto& slot = m_state[std::type_index(typeid(T))];
    if (!slot) slot = std::make_shared<T>();
    return std::static_pointer_cast<T>(slot);
  }
  template <class T>
  std::shared_ptr<T> state() const {
    std::lock_guard lock(m_state_lock);
    auto it = m_state.find(std::type_index(typeid(T)));
    return it == m_state.end() ? nullptr : std::static_pointer_cast<T>(it->second);
  }

  /// Hook for the close-requested event; returns true when the window may close.
  void set_close_requested_hook(std::function<bool(const std::string& label)> hook) { m_close_hook = std::move(hook); }
  /// Hook run once a window is gone (removed from the windows, before the loop may end).
  void set_window_destroyed_hook(std::function<void(const std::string& label)> hook) { m_destroyed_hook = std::move(hook); }

  /// Supplies each new window's web-view options (scripts, schemes, message handler);
  /// the bridge installs it.
  void set_webview_options(std::function<platform::WebViewOptions(const WindowSettings&)> make) {
    m_webview_options = std::move(make);
  }

  bool setup_done() const { return m_setup_done; }
  void mark_setup_done() { m_setup_done = true; }

  /// Work for clean_up_before_exit, such as releasing the single-instance guard.
  void add_exit_cleanup(std::function<void()> cleanup);
  /// Runs the exit clean-ups once, newest first; later calls do nothing.
  void clean_up_before_exit();

  /// The process's argument list as captured when the application was built.
  const std::vector<std::string>& arguments() const { return m_arguments; }
  /// Sets the restart mark; a second call changes nothing. Safe from any thread.
  void set_restart_mark() { std::call_once(m_restart_once, [this] { m_restart = true; }); }
  bool restart_marked() const { return m_restart; }

 private:
  void on_window_destroyed(const std::string& label);

  ApplicationContext m_context;
  CallKey m_call_key;
  std::unique_ptr<platform::Backend> m_backend;

  struct RegisteredPlugin {
    std::string name;
    std::vector<std::string> page_scripts;
  };
  mutable std::recursive_mutex m_plugins_lock;
  std::vector<RegisteredPlugin> m_plugins;  // registration order, one per name

  std::map<std::string, std::shared_ptr<Window>> m_windows;
  std::function<bool(const std::string&)> m_close_hook;
  std::function<void(const std::string&)> m_destroyed_hook;
  std::function<platform::WebViewOptions(const WindowSettings&)> m_webview_options = [](const WindowSettings&) {
    return platform::WebViewOptions{};
  };

  mutable std::mutex m_state_lock;
  // Hashed, not ordered: the mingw runtime's type_info::before is no strict order once a
  // type without linkage meets a named one, so an ordered map would lose values.
  std::unordered_map<std::type_index, std::shared_ptr<void>> m_state;
  bool m_setup_done = false;

  std::mutex m_cleanup_lock;
  std::vector<std::function<void()>> m_exit_cleanups;
  bool m_cleaned_up = false;
  std::vector<std::string> m_arguments;
  std::once_flag m_restart_once;
  std::atomic<bool> m_restart{false};
};

/// Cheap to copy; what plugins, hooks and handlers hold.
class ApplicationHandle {
 public:
  explicit ApplicationHandle(std::shared_ptr<Application> app) : m_app(std::move(app)) {}

  Application& app() const { return *m_app; }
  const std::shared_ptr<Application>& shared_app() const { return m_app; }
  /// The application without ownership, for closures the application itself keeps (its
  /// hooks, its web views' handlers): a handle there would keep it alive through itself.
  std::weak_ptr<Application> weak() const { return m_app; }
  const ApplicationContext& context() const { return m_app->context(); }
  const ApplicationConfig& config() const { return m_app->context().config; }

  Result<void> register_plugin(PluginDescriptor plugin) { return m_app->register_plugin(*this, std::move(plugin)); }
  std::shared_ptr<Window> get_window(const std::string& label) const { return m_app->get_window(label); }
  /// Asks the event loop to end with `code` (any thread); fails when the loop is gone.
  Result<void> exit(int code) const;
  /// Sets the restart mark and asks the loop to end with kRestartExitCode; fails when the
  /// loop is gone.
  Result<void> request_restart() const;
  void clean_up_before_exit() const { m_app->clean_up_before_exit(); }
  /// Runs `task` on the event-loop thread (any thread).
  void post(std::function<void()> task) const { m_app->backend().post(std::move(task)); }

 private:
  std::shared_ptr<Application> m_app;
};

/// A closure the application keeps, holding it weakly (a handle there would keep the
/// application alive through itself); once the application is going away it does nothing
/// and gives what `otherwise` gives.
template <typename Otherwise, typename Body>
auto held_weakly(const ApplicationHandle& app, Otherwise otherwise, Body body) {
  return [weak = app.weak(), otherwise = std::move(otherwise), body = std::move(body)](auto&&... args) {
    if (auto strong = weak.lock()) return body(ApplicationHandle(std::move(strong)), std::forward<decltype(args)>(args)...);
    return otherwise();
  };
}

/// A window's first page: an absolute address as it is; of an application path,
/// "index.html" is `base` itself and other paths are joined to it. `base` is the front-end
/// location (empty: none, and then no first page).
Result<std::string> first_page_url(const WindowUrl& url, std::string_view base);

/// The exit request of a restart; only seen inside the process, which then ends with 0.
inline constexpr int kRestartExitCode = 2147483647;

/// The loop's final exit event: the clean-up, then the restart when the mark is set.
void on_exit_event(const ApplicationHandle& app);
/// Starts starting_executable_path with the application's arguments after the program
/// path, then ends this process with 0 whether or not the start worked.
[[noreturn]] void restart_process(const ApplicationHandle& app);

/// What every application carries before its plugins; harbor/app supplies it (the bridge,
/// the core modules and the window-event hooks).
using CoreInstaller = std::function<Result<void>(ApplicationHandle&)>;

/// Builds the application on `backend` (`install_core`, then the builder's plugins) and
/// runs its event loop; returns the loop's exit code. A failure before the loop starts is
/// returned; a fatal stop in the loop unwinds. The framework's run is run_application
/// (harbor/app/run.h).
Result<int> run_application_with(ApplicationBuilder builder, ApplicationContext context,
                                 std::unique_ptr<platform::Backend> backend, const CoreInstaller& install_core,
                                 std::optional<ApplicationHandle>* handle_out = nullptr);

}  // namespace harbor
