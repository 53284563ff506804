// What the framework needs of a web view: scripts at document start, custom schemes
// answered by the host, posted messages, script evaluation. The backends implement it
// (WebKitGTK on Linux); the test double records and injects.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace harbor::platform {

/// Log target and warning of the web view's user-data folder, the same on every backend.
inline constexpr char kWebViewLogTarget[] = "harbor::webview";
inline constexpr char kUserDataFolderWarning[] =
    "failed to resolve the app local data directory, the webview falls back to its default data directory: ";

using HeaderList = std::vector<std::pair<std::string, std::string>>;

/// A request to one of the host's custom schemes.
struct SchemeRequest {
  std::string method;
  std::string url;
  HeaderList headers;  // as sent, Origin included
  std::vector<std::uint8_t> body;
  /// The body was longer than WebViewOptions::max_request_body; `body` is then empty.
  bool body_over_limit = false;
};

struct SchemeResponse {
  int status = 200;
  HeaderList headers;  // Content-Type among them
  std::vector<std::uint8_t> body;
};

/// Answers one scheme request exactly once; callable from any thread.
using SchemeResponder = std::function<void(SchemeResponse)>;
using SchemeHandler = std::function<void(SchemeRequest, SchemeResponder)>;

/// A message a page posted; `source_url` is the posting page's address.
struct PostedMessage {
  std::string body;
  std::string source_url;
};

struct WebViewOptions {
  /// Run in every page before its own scripts, in this order.
  std::vector<std::string> init_scripts;
  /// Custom schemes by name ("harbor", "ipc").
  std::map<std::string, SchemeHandler> schemes;
  /// Posted messages arrive here, on the event-loop thread.
  std::function<void(PostedMessage)> on_posted_message;
  /// Runs when the view has committed to a new page (the previous one is gone), on the
  /// event-loop thread.
  std::function<void()> on_navigation;
  /// Scheme request bodies longer than this are not read (0: no limit).
  std::size_t max_request_body = 0;
  /// The first page.
  std::string initial_url;
  /// The application identifier; names the per-user data folder of the engine.
  std::string identifier;
};

class WebView {
 public:
  virtual ~WebView() = default;
  /// Runs a script in the current page (event-loop thread).
  virtual void evaluate_script(const std::string& script) = 0;
  /// Runs a script after every script asked for before it, then reports its outcome: no
  /// text when it ran to its end, else what stopped it (event-loop thread).
  using ScriptOutcome = std::function<void(std::optional<std::string> error)>;
  virtual void evaluate_script_checked(const std::string& script, ScriptOutcome done) = 0;
  /// The current page's address.
  virtual std::string url() const = 0;
  virtual void navigate(const std::string& url) = 0;
};

}  // namespace harbor::platform
