// Page events: the name rule, the listener table per web view, listen / unlisten, and
// emit to every page or to one target.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "harbor/bridge/call.h"
#include "harbor/runtime/application.h"

namespace harbor::events {

inline constexpr std::string_view kCloseRequestedEvent = "harbor://window-close-requested";
inline constexpr std::string_view kDestroyedEvent = "harbor://window-destroyed";

/// Letters and digits (Unicode), "-", "/", ":" and "_"; anything else fails with the
/// illegal-event-name text.
Result<void> check_event_name(std::string_view name);

/// A listener's target: {"kind": "Any" | "AnyLabel" | "App" | "Window" | "Webview" |
/// "WebviewWindow", "label": ...}.
Result<JsonValue> parse_target(const JsonValue& target);

/// Whether a listener registered for `listener` hears an emit to `emitted`.
bool target_matches(const JsonValue& listener, const JsonValue& emitted);

struct PageListener {
  std::string event;
  std::uint32_t id = 0;
  JsonValue target;
  bridge::CallbackId handler = 0;
};

/// Listener ids come from one counter for the whole run; ids are never reused.
std::uint32_t next_listener_id();

/// The host's record of every page listener, by web view label.
class PageListenerTable {
 public:
  void add(const std::string& webview, PageListener listener);
  bool remove(const std::string& webview, std::string_view event, std::uint32_t id);
  bool has_listener(const std::string& webview, std::string_view event) const;
  /// Ids of the matching listeners of `event`, per web view (all targets when `target` is null).
  std::map<std::string, std::vector<std::uint32_t>> matching(std::string_view event, const JsonValue* target) const;
  void forget(const std::string& webview);

 private:
  mutable std::mutex m_lock;
  std::map<std::string, std::vector<PageListener>, std::less<>> m_listeners;
};

/// The application's listener table (created on first use).
PageListenerTable& listener_table(const ApplicationHandle& app);

/// Registers a listener in the web view's page and, once the page has it, in the table;
/// `done` gets its id, or the failure (a bad name or target, or the page's script error).
void listen(const ApplicationHandle& app, const std::string& webview, const std::string& event, const JsonValue& target,
            bridge::CallbackId handler, std::function<void(Result<std::uint32_t>)> done);
/// Removes the listener from the table and from its page.
Result<void> unlisten(const ApplicationHandle& app, const std::string& webview, const std::string& event,
                      std::uint32_t id);

/// Sends the event to every page listener of that name.
Result<void> emit_event(const ApplicationHandle& app, const std::string& event, const JsonValue& payload);
/// Sends the event to the listeners whose target matches `target`.
Result<void> emit_event_to(const ApplicationHandle& app, const JsonValue& target, const std::string& event,
                           const JsonValue& payload);
/// Sends the event to the listeners of one web view only.
Result<void> emit_event_to_webview(const ApplicationHandle& app, const std::string& webview, const std::string& event,
                                   const JsonValue& payload);

}  // namespace harbor::events
