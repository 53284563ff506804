#include "harbor/bridge/bridge.h"

#include <cstdio>
#include <exception>

#include "harbor/bridge/answer.h"
#include "harbor/bridge/names.h"
#include "harbor/bridge/page_scripts.h"
#include "harbor/bridge/request.h"
#include "harbor/bridge/texts.h"
#include "harbor/platform/protocol_address.h"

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

void Bridge::add_module_script(std::string script) {
  std::lock_guard lock(m_lock);
  m_module_scripts.push_back(std::move(script));
}

std::vector<std::string> Bridge::module_scripts() const {
  std::lock_guard lock(m_lock);
  return m_module_scripts;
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
    else done(std::string(texts::kWebviewNotFound));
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
    if (!handler(invoke)) invoke.reject(texts::command_not_found(not_found));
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

  // The label is read inside the decision: the gate's lock first, then the window's.
  const std::shared_ptr<Window> window = app.get_window(webview);
  auto read_window_label = [&window]() -> std::string {
    if (!window) return {};
    std::lock_guard lock(window->lock());
    return window->label();
  };
  AccessDecision decision = bridge.gate().decide_reading_label(request.command_key, read_window_label, webview, origin);
  std::string window_label = std::move(decision.window_label);

  SplitKey split = split_key(request.command_key);
  auto resolver = std::make_shared<CommandResolver>(request.command_key, request.callback, request.error,
                                                    std::move(responder));
  const bool channel_fetch = request.command_key == kChannelFetchKey;
  if (!decision.grants && !channel_fetch && (split.has_module || decision.has_app_manifest || !origin.local)) {
    resolver->reject(texts::not_allowed_by_acl(request.command_key));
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
    else resolver->reject(texts::plugin_not_found(split.module));
  } else {
    if (auto handler = bridge.app_handler()) run_handler(*handler, invoke, invoke.key);
    else resolver->reject(texts::command_not_found(invoke.key));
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
                            answer(write_protocol_answer(response));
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
                            answer_by_script(app, webview, key, response, callback, error, blocked);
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
  for (auto& script : Bridge::of(app).module_scripts()) options.init_scripts.push_back(std::move(script));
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
    handle_posted_message(a, label, message);
  });
  options.on_navigation = held_weakly(app, kNothing, [label](const ApplicationHandle& a) { Bridge::of(a).forget_page(label); });
  // Longer bodies are refused without being read.
  options.max_request_body = kMaxRequestSize;

  // Without a front-end location the pages come from the asset protocol.
  const auto& frontend = config.build.frontend_dist;
  const std::string base = frontend ? frontend->url.href() : form.address(std::string(kAssetProtocol));
  auto first = first_page_url(settings.url, base);
  if (first) {
    options.initial_url = std::move(first).value();
  } else {
    // A path that does not join is appended as it is: the window still opens.
    options.initial_url = base + std::get<WindowUrl::AppPath>(settings.url.value).path;
  }
  return options;
}

Result<void> install_bridge(ApplicationHandle& app, std::shared_ptr<AccessGate> gate) {
  app.app().manage(std::make_shared<Bridge>(app.app().call_key(), std::move(gate)));
  // The application keeps its hooks, so they hold it weakly.
  app.app().set_webview_options(
      held_weakly(app, [] { return platform::WebViewOptions{}; },
                  [](const ApplicationHandle& a, const WindowSettings& settings) { return make_webview_options(a, settings); }));
  return {};
}

}  // namespace harbor::bridge
