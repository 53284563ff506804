// The page bridge: the transports' entry points, the dispatch, and the bridge's state
// (registered modules, channel data, access gate) kept as managed state of the application.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "harbor/acl/rule_store.h"
#include "harbor/bridge/call.h"
#include "harbor/bridge/channel.h"
#include "harbor/bridge/command.h"
#include "harbor/runtime/application.h"

namespace harbor::bridge {

/// What the access decision said about one call.
struct AccessDecision {
  std::shared_ptr<const std::vector<acl::CommandGrant>> grants;  // null: no grant matched
  bool has_app_manifest = false;
  std::string window_label;  // the label the decision was made for
};

/// The origin classification and access decision the dispatch asks for every call.
class AccessGate {
 public:
  virtual ~AccessGate() = default;
  virtual acl::ExecutionOrigin classify(const support::Url& page) const = 0;
  virtual AccessDecision decide(std::string_view key, std::string_view window_label, std::string_view webview_label,
                                const acl::ExecutionOrigin& origin) const = 0;
  /// The decision with the window label read at decision time. A gate with a lock of its
  /// own reads the label under it; this one just reads it first.
  virtual AccessDecision decide_reading_label(std::string_view key, const acl::WindowLabelReader& read_window_label,
                                              std::string_view webview_label,
                                              const acl::ExecutionOrigin& origin) const {
    std::string label = read_window_label();
    AccessDecision decision = decide(key, label, webview_label, origin);
    decision.window_label = std::move(label);
    return decision;
  }
};

/// The gate of the application's AccessRuleStore and front-end location.
std::shared_ptr<AccessGate> make_rule_store_gate(const ApplicationContext& context);

/// The bridge's managed state.
class Bridge {
 public:
  /// Made on the thread that will run the event loop.
  Bridge(CallKey call_key, std::shared_ptr<AccessGate> gate)
      : m_call_key(std::move(call_key)), m_gate(std::move(gate)), m_loop_thread(std::this_thread::get_id()) {}

  /// The bridge of a running application (installed by install_bridge).
  static Bridge& of(const ApplicationHandle& app);

  /// Registers the handler of a module or plugin under its name; a later one replaces it.
  void register_module(std::string name, CommandHandler handler);
  /// Handler of keys without "plugin:"; none in this program.
  void set_app_handler(CommandHandler handler);
  /// A module's page script, run in every page after the bridge's own and before the drag
  /// region's and the plugins' (for windows made from now on).
  void add_module_script(std::string script);
  std::vector<std::string> module_scripts() const;

  const CallKey& call_key() const { return m_call_key; }
  const AccessGate& gate() const { return *m_gate; }
  ChannelDataQueue& channel_data() { return m_channel_data; }
  bool on_loop_thread() const { return std::this_thread::get_id() == m_loop_thread; }

  std::optional<CommandHandler> module(const std::string& name) const;
  std::optional<CommandHandler> app_handler() const;

  /// Keeps the answer of a call with a wrong call key unanswered until its page or web view
  /// is gone: an answer of any kind, even a failed fetch, would tell the page something.
  void hold_unanswered(const std::string& webview, std::function<void()> keeper);
  /// The web view's page is gone (navigation or close): its unfetched channel data and the
  /// calls held unanswered go with it.
  void forget_page(const std::string& webview);

 private:
  CallKey m_call_key;
  std::shared_ptr<AccessGate> m_gate;
  ChannelDataQueue m_channel_data;
  std::thread::id m_loop_thread;
  mutable std::mutex m_lock;
  std::map<std::string, CommandHandler, std::less<>> m_modules;
  std::optional<CommandHandler> m_app_handler;
  std::vector<std::string> m_module_scripts;
  std::map<std::string, std::vector<std::function<void()>>, std::less<>> m_held;
};

/// Creates the bridge state and installs the web-view options of every window. The
/// modules and the window-event hooks come from harbor/app (install_core).
Result<void> install_bridge(ApplicationHandle& app, std::shared_ptr<AccessGate> gate);

/// The web-view options of one window: the page scripts in order, the "ipc" and asset
/// protocols, the posted-message handler and the first page.
platform::WebViewOptions make_webview_options(const ApplicationHandle& app, const WindowSettings& settings);

/// Custom-protocol transport, host side, for the web view labelled `webview`.
void serve_bridge_protocol(const ApplicationHandle& app, const std::string& webview, platform::SchemeRequest request,
                           platform::SchemeResponder respond);

/// Posted-message transport, host side.
void handle_posted_message(const ApplicationHandle& app, const std::string& webview, platform::PostedMessage message);

/// The common path of both transports.
void dispatch_bridge_request(const ApplicationHandle& app, const std::string& webview, BridgeRequest request,
                             Responder responder);

/// Runs a script in the page of the web view labelled `webview`: at once on the event-loop
/// thread, else posted to it. Nothing happens when the web view is gone.
void evaluate_in_webview(const ApplicationHandle& app, const std::string& webview, std::string script);

/// The same for a script whose outcome matters; `done` gets what stopped it, if anything
/// (on the event-loop thread), or "webview not found".
void evaluate_in_webview_checked(const ApplicationHandle& app, const std::string& webview, std::string script,
                                 platform::WebView::ScriptOutcome done);

/// The web view of that label, or nullptr (event-loop thread).
platform::WebView* find_webview(const ApplicationHandle& app, const std::string& webview);

}  // namespace harbor::bridge
