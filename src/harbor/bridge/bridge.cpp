#include "harbor/bridge/bridge.h"

#include <cstdio>
#include <exception>

#include "harbor/bridge/answer.h"
#include "harbor/bridge/names.h"
#include "harbor/bridge/page_scripts.h"
#include "harbor/bridge/request.h"
#include "harbor/events/listeners.h"
#include "harbor/modules/core_modules.h"
#include "harbor/platform/protocol_address.h"
#include "harbor/runtime/resource_table.h"

namespace harbor::bridge {

Bridge& Bridge::of(const ApplicationHandle& app) {
  auto bridge = app.app().state<Bridge>();
  if (!bridge) fatal_stop("the page bridge is not installed");
  return *bridge;
}

void Bridge::register_module(std::string name, CommandHandler handler) {
  std::lock_guard lock(m_lock);
  m_modules[std::move(name)] = std::move(handler);
}

void Bridge::set_app_handler(CommandHandler handler) {
  std::lock_guard lock(m_lock);
  m_app_handler = std::move(handler);
}

std::optional<CommandHandler> Bridge::module(const std::string& name) const {
  std::lock_guard lock(m_lock);
  auto it = m_modules.find(name);
  if (it == m_modules.end()) return std::nullopt;
  return it->second;
}

std::optional<CommandHandler> Bridge::app_handler() const {
  std::lock_guard lock(m_lock);
  return m_app_handler;
}

void Bridge::hold_unanswered(const std::string& webview, std::function<void()> keeper) {
  std::lock_guard lock(m_lock);
  m_held[webview].push_back(std::move(keeper));
}

void Bridge::forget_page(const std::string& webview) {
  m_channel_data.forget(webview);
  std::vector<std::function<void()>> released;
  {
    std::lock_guard lock(m_lock);
    if (auto it = m_held.find(webview); it != m_held.end()) {
      released.swap(it->second);
      m_held.erase(it);
    }
  }
  // Dropped outside the lock: a transport may end its request as it goes.
}

platform::WebView* find_webview(const ApplicationHandle& app, const std::string& webview) {
  auto window = app.get_window(webview);
  if (!window || !window->native()) return nullptr;
  return window->native()->webview();
}

void evaluate_in_webview(const ApplicationHandle& app, const std::string& webview, std::string script) {
  // Answers given on the loop thread skip a round through the loop's queue.
  if (Bridge::of(app).on_loop_thread()) {
    if (auto* view = find_webview(app, webview)) view->evaluate_script(script);
    return;
  }
  app.post([app, webview, script = std::move(script)] {
    if (auto* view = find_webview(app, webview)) view->evaluate_script(script);
  });
}

void evaluate_in_webview_checked(const ApplicationHandle& app, const std::string& webview, std::string script,
                                 platform::WebView::ScriptOutcome done) {
  auto run = [app, webview, script = std::move(script), done = std::move(done)]() mutable {
    if (auto* view = find_webview(app, webview)) view->evaluate_script_checked(script, std::move(done));
    else done(std::string("webview not found"));
  };
  if (Bridge::of(app).on_loop_thread()) return run();
  app.post(std::move(run));
}

namespace {

bool same_key(std::string_view a, std::string_view b) {
  // No early exit on the first differing character.
  unsigned char diff = a.size() == b.size() ? 0 : 1;
  for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
  return diff == 0;
}

struct SplitKey {
  bool has_module = false;
  std::string module;
  std::string command;
};

SplitKey split_key(std::string_view key) {
  constexpr std::string_view kPrefix = "plugin:";
  if (!key.starts_with(kPrefix)) return {};
  key.remove_prefix(kPrefix.size());
  SplitKey out{true, {}, {}};
  auto bar = key.find('|');
  out.module = std::string(key.substr(0, bar));
  if (bar != std::string_view::npos) {
    std::string_view rest = key.substr(bar + 1);
    out.command = std::string(rest.substr(0, rest.find('|')));
  }
  return out;
}

void report_wrong_call_key() {
  std::fputs("harbor: a bridge call arrived with a call key other than the expected one; it was dropped\n", stderr);
}

void run_handler(const CommandHandler& handler, Invoke& invoke, const std::string& not_found) {
  try {
    if (!handler(invoke)) invoke.reject("Command " + not_found + " not found");
  } catch (const std::exception& e) {
    // A handler that throws still answers once; the first answer wins if it gave one.
    invoke.reject(e.what());
  }
}

}  // namespace

void dispatch_bridge_request(const ApplicationHandle& app, const std::string& webview, BridgeRequest request,
                             Responder responder) {
  Bridge& bridge = Bridge::of(app);
  acl::ExecutionOrigin origin = bridge.gate().classify(request.page_url);

  // A script responder dropped unanswered tells the page nothing. (The protocol transport
  // holds its own requests before they get here.)
  if (!same_key(request.call_key, bridge.call_key())) return report_wrong_call_key();

  std::string window_label;
  if (auto window = app.get_window(webview)) {
    std::lock_guard lock(window->lock());
    window_label = window->label();
  }
  AccessDecision decision = bridge.gate().decide(request.command_key, window_label, webview, origin);

  SplitKey split = split_key(request.command_key);
  auto resolver = std::make_shared<CommandResolver>(request.command_key, request.callback, request.error,
                                                    std::move(responder));
  const bool channel_fetch = request.command_key == kChannelFetchKey;
  if (!decision.grants && !channel_fetch && (split.has_module || decision.has_app_manifest || !origin.local)) {
    resolver->reject("Command " + request.command_key + " not allowed by ACL");
    return;
  }

  Invoke invoke{app,
                window_label,
                webview,
                request.command_key,
                split.has_module ? split.command : request.command_key,
                std::move(request.body),
                std::move(request.headers),
                std::move(origin),
                std::move(decision.grants),
                resolver};
  if (split.has_module) {
    if (auto handler = bridge.module(split.module)) run_handler(*handler, invoke, split.command);
    else resolver->reject("plugin " + split.module + " not found");
  } else {
    if (auto handler = bridge.app_handler()) run_handler(*handler, invoke, invoke.key);
    else resolver->reject("Command " + invoke.key + " not found");
  }
}

void serve_bridge_protocol(const ApplicationHandle& app, const std::string& webview, platform::SchemeRequest request,
                           platform::SchemeResponder respond) {
  auto answer = [respond = std::move(respond)](platform::SchemeResponse response) {
    add_cors_headers(response);
    respond(std::move(response));
  };
  if (request.method == "OPTIONS") {
    platform::SchemeResponse response;
    response.headers.emplace_back("access-control-allow-headers", "*");
    return answer(std::move(response));
  }
  if (request.method != "POST") return answer(plain_text_answer(405, "only POST and OPTIONS are allowed"));
  if (!find_webview(app, webview)) return answer(plain_text_answer(500, "failed to acquire webview reference"));
  auto head = decode_protocol_head(request);
  if (!head) return answer(plain_text_answer(500, head.error().message));
  // The key first: nothing of the body is parsed for a caller without it.
  Bridge& bridge = Bridge::of(app);
  if (!same_key(head->request.call_key, bridge.call_key())) {
    report_wrong_call_key();
    // Held, not dropped: a dropped request fails the page's fetch, which it would retry.
    return bridge.hold_unanswered(webview, [kept = std::move(answer)] {});
  }
  if (request.body_over_limit || request.body.size() > kMaxRequestSize)
    return answer(plain_text_answer(413, request_too_large_text()));
  auto body = decode_protocol_body(head->content_type, std::move(request.body));
  if (!body) return answer(plain_text_answer(500, body.error().message));
  head->request.body = std::move(body).value();
  dispatch_bridge_request(app, webview, std::move(head->request),
                          [answer](const std::string&, BridgeResponse response, CallbackId, CallbackId) {
                            answer(write_protocol_answer(std::move(response)));
                          });
}

void handle_posted_message(const ApplicationHandle& app, const std::string& webview, platform::PostedMessage message) {
  platform::WebView* view = find_webview(app, webview);
  if (!view) return;
  auto decoded = decode_posted_message(std::move(message));
  if (!decoded) {
    view->evaluate_script("console.error(" + JsonValue(decoded.error().message).dump(-1, ' ', false, JsonValue::error_handler_t::replace) + ")");
    return;
  }
  const bool blocked = decoded->custom_protocol_blocked;
  dispatch_bridge_request(app, webview, std::move(decoded->request),
                          [app, webview, blocked](const std::string& key, BridgeResponse response, CallbackId callback,
                                                  CallbackId error) {
                            answer_by_script(app, webview, key, std::move(response), callback, error, blocked);
                          });
}

namespace {

std::string js_string(std::string_view text) { return JsonValue(std::string(text)).dump(); }

std::string fill(std::string_view script, std::string_view placeholder, const std::string& value) {
  std::string out(script);
  for (auto at = out.find(placeholder); at != std::string::npos; at = out.find(placeholder, at + value.size()))
    out.replace(at, placeholder.size(), value);
  return out;
}

// The asset protocol serves the compiled-in front-end files, of which this program has none.
void serve_assets(const ApplicationHandle& app, platform::SchemeRequest request, platform::SchemeResponder respond) {
  std::string path = command_key_from_url(request.url);
  if (path.empty()) path = "index.html";
  const auto& assets = app.context().assets;
  auto file = assets ? assets->get(path) : std::nullopt;
  if (!file) return respond(plain_text_answer(404, "not found"));
  platform::SchemeResponse response;
  response.body = std::move(*file);
  respond(std::move(response));
}

// A closure the application keeps, holding it weakly; once the application is going away
// it does nothing and gives what `otherwise` gives.
template <typename Otherwise, typename Body>
auto held_weakly(const ApplicationHandle& app, Otherwise otherwise, Body body) {
  return [weak = app.weak(), otherwise = std::move(otherwise), body = std::move(body)](auto&&... args) {
    if (auto strong = weak.lock()) return body(ApplicationHandle(std::move(strong)), std::forward<decltype(args)>(args)...);
    return otherwise();
  };
}

constexpr auto kNothing = [] {};

}  // namespace

platform::WebViewOptions make_webview_options(const ApplicationHandle& app, const WindowSettings& settings) {
  platform::WebViewOptions options;
  const auto& config = app.config();
  const auto form = platform::protocol_address_form(settings.use_https_scheme);

  std::string combined;
  if (config.app.freeze_prototype) combined += page_scripts::freeze;
  combined += page_scripts::pattern;
  combined += page_scripts::ipc;
  combined += fill(fill(page_scripts::core, "__HARBOR_PROTOCOL_PREFIX__", js_string(form.prefix)),
                   "__HARBOR_PROTOCOL_SUFFIX__", js_string(form.suffix));
  combined += page_scripts::event;

  options.init_scripts.emplace_back(page_scripts::init);
  options.init_scripts.push_back(std::move(combined));
  options.init_scripts.push_back(fill(page_scripts::transport, "__HARBOR_CALL_KEY__", js_string(Bridge::of(app).call_key())));
  options.init_scripts.push_back(modules::path_page_script());
  options.init_scripts.emplace_back(page_scripts::grip);
  for (const auto& script : app.app().plugin_page_scripts()) options.init_scripts.push_back(script);

  const std::string label = settings.label;
  // The web view keeps these handlers, and the application keeps the web view.
  options.schemes[std::string(kBridgeProtocol)] =
      held_weakly(app, kNothing, [label](const ApplicationHandle& a, platform::SchemeRequest request,
                                         platform::SchemeResponder respond) {
        serve_bridge_protocol(a, label, std::move(request), std::move(respond));
      });
  options.schemes[std::string(kAssetProtocol)] = held_weakly(
      app, kNothing, [](const ApplicationHandle& a, platform::SchemeRequest request, platform::SchemeResponder respond) {
        serve_assets(a, std::move(request), std::move(respond));
      });
  options.on_posted_message = held_weakly(app, kNothing, [label](const ApplicationHandle& a, platform::PostedMessage message) {
    handle_posted_message(a, label, std::move(message));
  });
  options.on_navigation = held_weakly(app, kNothing, [label](const ApplicationHandle& a) { Bridge::of(a).forget_page(label); });
  // Longer bodies are refused without being read.
  options.max_request_body = kMaxRequestSize;

  // The application path "index.html" is the front-end location itself; other paths join it.
  const auto* frontend = config.build.frontend_dist ? &config.build.frontend_dist->url : nullptr;
  if (const auto* path = std::get_if<WindowUrl::AppPath>(&settings.url.value)) {
    const std::string base = frontend ? frontend->href() : form.address(std::string(kAssetProtocol));
    if (path->path == "index.html") {
      options.initial_url = base;
    } else {
      auto joined = support::Url::parse(path->path, base);
      options.initial_url = joined ? joined->href() : base + path->path;
    }
  } else {
    options.initial_url = std::get<support::Url>(settings.url.value).href();
  }
  return options;
}

Result<void> install_bridge(ApplicationHandle& app, std::shared_ptr<AccessGate> gate) {
  app.app().manage(std::make_shared<Bridge>(app.app().call_key(), std::move(gate)));
  events::listener_table(app);
  modules::register_core_modules(app);
  // The application keeps its hooks, so they hold it weakly.
  app.app().set_webview_options(
      held_weakly(app, [] { return platform::WebViewOptions{}; },
                  [](const ApplicationHandle& a, const WindowSettings& settings) { return make_webview_options(a, settings); }));
  // A page that listens for the close request decides what happens; the close is cancelled.
  app.app().set_close_requested_hook(held_weakly(app, [] { return true; }, [](const ApplicationHandle& a, const std::string& label) {
    if (!events::listener_table(a).has_listener(label, events::kCloseRequestedEvent)) return true;
    (void)events::emit_event_to_webview(a, label, std::string(events::kCloseRequestedEvent), JsonValue(nullptr));
    return false;
  }));
  // A closed web view's listeners, unfetched channel data and resources go with it; the
  // other pages hear of it.
  app.app().set_window_destroyed_hook(held_weakly(app, kNothing, [](const ApplicationHandle& a, const std::string& label) {
    events::listener_table(a).forget(label);
    Bridge::of(a).forget_page(label);
    forget_resource_table(a, label);
    (void)events::emit_event_to(a, JsonValue{{"kind", "WebviewWindow"}, {"label", label}},
                                std::string(events::kDestroyedEvent), JsonValue(nullptr));
  }));
  return {};
}

}  // namespace harbor::bridge
