// An application on the test backend with the bridge installed, one window "main" whose
// test web view plays the page, and a gate whose grants the test chooses.
#pragma once

#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>

#include "harbor/app/run.h"
#include "harbor/bridge/bridge.h"
#include "harbor/bridge/names.h"
#include "harbor/platform/test_double/test_backend.h"

namespace bridge_test {

using harbor::JsonValue;
namespace bridge = harbor::bridge;
namespace platform = harbor::platform;

// Harness runs a real Application on a TestBackend and stands in for the page at both transports.
// call() turns a key and payload into a request, protocol_request() adds the headers, and send()
// hands it to the window's web view, runs the queued tasks and returns the answer, while post()
// does the same for posted messages and returns the scripts run in reply. The gate is shared
// between the bridge and the test, so changing its public fields affects the next call. A window
// must be opened before anything is sent.
inline constexpr const char* kLocalOrigin = "http://local.test";
inline constexpr const char* kRemoteOrigin = "https://remote.test";

/// Pages of kLocalOrigin are local; a key is granted when it is in `granted`.
class FakeGate final : public bridge::AccessGate {
 public:
  // std::less<> lets decide() look up a string_view without building a string first.
  std::set<std::string, std::less<>> granted;
  bool app_manifest = false;

  harbor::acl::ExecutionOrigin classify(const harbor::support::Url& page) const override {
    // Compares the whole origin, so another scheme, host or port makes the page remote.
    if (page.origin() == kLocalOrigin) return harbor::acl::ExecutionOrigin::make_local();
    return harbor::acl::ExecutionOrigin::make_remote(page);
  }
  bridge::AccessDecision decide(std::string_view key, std::string_view window, std::string_view,
                                const harbor::acl::ExecutionOrigin&) const override {
    bridge::AccessDecision d;
    d.has_app_manifest = app_manifest;
    // A non-null pointer means granted, even though the list behind it is empty. The origin is not
    // looked at, so a key in `granted` is open to remote pages in "main" too.
    if (granted.count(key) && window == "main") d.grants = std::make_shared<const std::vector<harbor::acl::CommandGrant>>();
    return d;
  }
};

// Keeps letters, digits and "-_.~" and writes any other byte as % and two hex digits, so
// "plugin:probe|echo" becomes "plugin%3Aprobe%7Cecho".
inline std::string percent_encode(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  // Unsigned, because a negative char would be invalid for isalnum and would give a negative index
  // into kHex.
  for (unsigned char c : text) {
    if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      // The high four bits come first: '|' is 0x7C, which gives '7' and then 'C'.
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

inline std::string text_of(const std::vector<std::uint8_t>& bytes) { return {bytes.begin(), bytes.end()}; }

inline const std::string* header(const platform::SchemeResponse& response, std::string_view name) {
  return bridge::find_header(response.headers, name);
}

struct Harness {
  std::shared_ptr<FakeGate> gate = std::make_shared<FakeGate>();
  // Does not own the backend; the application does, so the pointer is valid only as long as `app`
  // keeps it.
  platform::TestBackend* backend = nullptr;
  std::shared_ptr<harbor::Application> app;
  // Optional because a handle needs the application, which exists only once the constructor body
  // runs.
  std::optional<harbor::ApplicationHandle> handle;

  explicit Harness(harbor::ApplicationContext context = default_context()) {
    auto owned = std::make_unique<platform::TestBackend>();
    // Must be taken before the move below, which leaves `owned` empty.
    backend = owned.get();
    app = std::make_shared<harbor::Application>(std::move(context), "0123456789abcdefghij", std::move(owned));
    handle.emplace(app);
    // Throws so that a failed setup ends the test here instead of showing up later as missing
    // answers.
    if (auto r = harbor::install_core(*handle, gate); !r) throw std::runtime_error(r.error().message);
  }

  static harbor::ApplicationContext default_context() {
    harbor::ApplicationContext context;
    context.config.product_name = "Quorvane";
    context.config.version = "0.1.7";
    context.config.identifier = "com.quorvane.app";
    return context;
  }

  bridge::Bridge& state() { return bridge::Bridge::of(*handle); }

  /// Creates a window (and its test web view) with that label.
  platform::TestWebView& open_window(const std::string& label = "main") {
    harbor::WindowSettings settings;
    settings.label = label;
    auto window = app->create_window(settings);
    if (!window) throw std::runtime_error(window.error().message);
    auto* test_window = dynamic_cast<platform::TestWindow*>(window.value()->native());
    return test_window->test_webview();
  }

  platform::TestWebView& view(const std::string& label = "main") {
    // The label must belong to an open window, as the lookup result is used unchecked.
    return dynamic_cast<platform::TestWindow*>(app->get_window(label)->native())->test_webview();
  }

  /// Runs posted tasks (script evaluations among them) until none is left.
  void drain() { backend->run([] {}); }

  // What a test may vary in a protocol call; the defaults describe a valid JSON call from a local
  // page.
  struct Call {
    std::string key;
    std::vector<std::uint8_t> body;
    std::string content_type = "application/json";
    std::string origin = kLocalOrigin;
    std::optional<std::string> call_key;  // default: the run's key
    platform::HeaderList extra;
  };

  platform::SchemeRequest protocol_request(const Call& call) {
    platform::SchemeRequest request;
    request.method = "POST";
    // Encoding keeps the key in one path segment, even if it contains a slash or a question mark.
    request.url = "ipc://localhost/" + percent_encode(call.key);
    request.headers = {{"Content-Type", call.content_type},
                       {"Origin", call.origin},
                       {std::string(bridge::kCallKeyHeader), call.call_key.value_or(app->call_key())},
                       {std::string(bridge::kCallbackHeader), "11"},
                       {std::string(bridge::kErrorHeader), "22"}};
    // Appended, not merged: an extra header with a standard name leaves both in the list.
    for (const auto& h : call.extra) request.headers.push_back(h);
    request.body = call.body;
    return request;
  }

  /// Sends a request to the "ipc" scheme of a window; nothing when no answer came.
  std::optional<platform::SchemeResponse> send(platform::SchemeRequest request, const std::string& label = "main") {
    std::optional<platform::SchemeResponse> answer;
    view(label).scheme_request(std::string(bridge::kBridgeProtocol), std::move(request),
                               [&](platform::SchemeResponse r) { answer = std::move(r); });
    // Tasks queued by the call must run before the answer is read. The callback refers to a local
    // variable, so an answer has to arrive before this function returns.
    drain();
    return answer;
  }

  std::optional<platform::SchemeResponse> call(const std::string& key, const JsonValue& payload = JsonValue::object(),
                                               const std::string& origin = kLocalOrigin) {
    std::string text = payload.dump();
    // The default payload, an empty object, is sent as the two bytes "{}".
    Call c{key, {text.begin(), text.end()}};
    c.origin = origin;
    return send(protocol_request(c));
  }

  /// Posts a message as the page would on the posted-message transport.
  std::vector<std::string> post(const JsonValue& message, const std::string& source = std::string(kLocalOrigin) + "/") {
    // Drops scripts left from earlier calls, so the result holds only what this message caused.
    view().clear_scripts();
    view().post_message(message.dump(), source);
    drain();
    return view().scripts();
  }

  // Only builds the message, so a test can change a member, such as the call key, before passing
  // it to post(). The ids 11 and 22 are the same as in protocol_request().
  JsonValue posted_call(const std::string& key, const JsonValue& payload = JsonValue::object(), bool blocked = false) {
    return JsonValue{{"cmd", key},
                     {"callback", 11},
                     {"error", 22},
                     {"payload", payload},
                     {"options", {{"headers", JsonValue::object()}, {"customProtocolIpcBlocked", blocked}}},
                     {std::string(bridge::kCallKeyMember), app->call_key()}};
  }
};

}  // namespace bridge_test
