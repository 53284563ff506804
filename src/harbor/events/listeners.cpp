#include "harbor/events/listeners.h"

#include <algorithm>
#include <array>
#include <utility>

#include "harbor/bridge/answer.h"
#include "harbor/bridge/bridge.h"
#include "harbor/bridge/names.h"
#include "harbor/bridge/texts.h"
#include "harbor/support/utf.h"

namespace harbor::events {

namespace {

struct CodePointRange {
  char32_t first;
  char32_t last;
};

// Letters and numbers of the Unicode Character Database.
constexpr CodePointRange kAlphanumeric[] = {
#include "harbor/events/unicode_alnum.inc"
};

bool is_alphanumeric(char32_t c) {
  if (c < 0x80) return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
  auto after = std::upper_bound(std::begin(kAlphanumeric), std::end(kAlphanumeric), c,
                                [](char32_t value, const CodePointRange& r) { return value < r.first; });
  return after != std::begin(kAlphanumeric) && c <= std::prev(after)->last;
}

std::atomic<std::uint32_t> g_listener_ids{0};

std::string listeners_object() { return "window['__internal_unstable_listeners_object_id__']"; }

std::string emit_script(const std::string& event, const std::string& payload, const std::vector<std::uint32_t>& ids) {
  const std::string head = "(function () { var dispatch = window['__internal_unstable_listeners_function_id__']; if (dispatch) dispatch({event: " +
                           bridge::single_quoted(event) + ", payload: ";
  const std::string tail = "}, " + JsonValue(ids).dump() + ") })()";
  std::string out;
  out.reserve(head.size() + payload.size() + tail.size());  // the payload may be large: copied once
  out += head;
  out += payload;
  out += tail;
  return out;
}

Result<void> deliver(const ApplicationHandle& app, const std::string& event, const JsonValue& payload,
                     const std::map<std::string, std::vector<std::uint32_t>>& targets) {
  if (targets.empty()) return {};
  auto payload_json = bridge::json_text(payload);
  if (!payload_json) return payload_json.take_error();
  const std::string expression = bridge::json_expression(std::move(payload_json).value());
  for (const auto& [webview, ids] : targets) bridge::evaluate_in_webview(app, webview, emit_script(event, expression, ids));
  return {};
}

}  // namespace

Result<void> check_event_name(std::string_view name) {
  // Ill-formed UTF-8 is refused by the strict decoder the bridge decodes with as well.
  for (std::size_t i = 0; i < name.size();) {
    const support::Utf8Step step = support::decode_utf8_at(name, i);
    i += step.length;
    const char32_t c = step.value.value_or(0);
    if (step.value && (is_alphanumeric(c) || c == '-' || c == '/' || c == ':' || c == '_')) continue;
    return make_error(bridge::texts::illegal_event_name(name));
  }
  return {};
}

Result<JsonValue> parse_target(const JsonValue& target) {
  if (!target.is_object()) return make_error("invalid type: expected a target object");
  auto kind = target.find("kind");
  if (kind == target.end() || !kind->is_string()) return make_error("missing field `kind`");
  const auto& k = kind->get_ref<const std::string&>();
  if (k == "Any" || k == "App") return JsonValue{{"kind", k}};
  if (k == "AnyLabel" || k == "Window" || k == "Webview" || k == "WebviewWindow") {
    auto label = target.find("label");
    if (label == target.end() || !label->is_string()) return make_error("missing field `label`");
    return JsonValue{{"kind", k}, {"label", *label}};
  }
  return make_error("unknown variant `" + k + "`, expected one of `Any`, `AnyLabel`, `App`, `Window`, `Webview`, `WebviewWindow`");
}

// Either side "Any" matches everything. "AnyLabel" matches any labelled target of that
// label. "App" matches "App". A web view window is both its window and its web view, so
// "WebviewWindow" meets "Window" and "Webview" of the same label; "Window" and "Webview"
// otherwise meet only their own kind.
bool target_matches(const JsonValue& listener, const JsonValue& emitted) {
  const std::string lk = listener.value("kind", "Any");
  const std::string ek = emitted.value("kind", "Any");
  if (lk == "Any" || ek == "Any") return true;
  if (lk == "App" || ek == "App") return lk == ek;
  if (listener.value("label", "") != emitted.value("label", "")) return false;
  if (lk == "AnyLabel" || ek == "AnyLabel" || lk == ek) return true;
  return lk == "WebviewWindow" || ek == "WebviewWindow";
}

std::uint32_t next_listener_id() { return g_listener_ids.fetch_add(1, std::memory_order_relaxed); }

void PageListenerTable::add(const std::string& webview, PageListener listener) {
  std::lock_guard lock(m_lock);
  m_listeners[webview].push_back(std::move(listener));
}

bool PageListenerTable::remove(const std::string& webview, std::string_view event, std::uint32_t id) {
  std::lock_guard lock(m_lock);
  auto it = m_listeners.find(webview);
  if (it == m_listeners.end()) return false;
  return std::erase_if(it->second, [&](const PageListener& l) { return l.id == id && l.event == event; }) > 0;
}

bool PageListenerTable::has_listener(const std::string& webview, std::string_view event) const {
  std::lock_guard lock(m_lock);
  auto it = m_listeners.find(webview);
  return it != m_listeners.end() &&
         std::ranges::any_of(it->second, [&](const PageListener& l) { return l.event == event; });
}

std::map<std::string, std::vector<std::uint32_t>> PageListenerTable::matching(std::string_view event,
                                                                               const JsonValue* target) const {
  std::map<std::string, std::vector<std::uint32_t>> out;
  std::lock_guard lock(m_lock);
  for (const auto& [webview, listeners] : m_listeners)
    for (const auto& l : listeners)
      if (l.event == event && (!target || target_matches(l.target, *target))) out[webview].push_back(l.id);
  return out;
}

void PageListenerTable::forget(const std::string& webview) {
  std::lock_guard lock(m_lock);
  m_listeners.erase(webview);
}

PageListenerTable& listener_table(const ApplicationHandle& app) {
  // Created by the bridge's installation; created here for callers that come first.
  return *app.app().state_or_create<PageListenerTable>();
}

void listen(const ApplicationHandle& app, const std::string& webview, const std::string& event, const JsonValue& target,
            bridge::CallbackId handler, std::function<void(Result<std::uint32_t>)> done) {
  if (auto r = check_event_name(event); !r) return done(r.take_error());
  auto parsed = parse_target(target);
  if (!parsed) return done(parsed.take_error());
  if (!bridge::find_webview(app, webview)) return done(make_error(std::string(bridge::texts::kWebviewNotFound)));
  const std::uint32_t id = next_listener_id();
  JsonValue entry{{"target", *parsed}, {"handlerId", handler}};
  const std::string event_literal = bridge::single_quoted(event);
  // Objects without a prototype: an event named "__proto__" or "constructor" is a member
  // like any other, not a way to the page's Object.prototype.
  std::string script = "(function () { var all = " + listeners_object() + " || (" + listeners_object() +
                       " = Object.create(null)); " + "var forEvent = Object.prototype.hasOwnProperty.call(all, " +
                       event_literal + ") ? all[" + event_literal + "] : (all[" + event_literal +
                       "] = Object.create(null)); " + "Object.defineProperty(forEvent, " + std::to_string(id) +
                       ", {value: " + entry.dump() + ", configurable: true, enumerable: true}) })()";
  // The listener exists once the page has it; a page whose script fails gets the failure.
  bridge::evaluate_in_webview_checked(
      app, webview, std::move(script),
      [app, webview, event, id, target = std::move(parsed).value(), handler, done = std::move(done)](
          std::optional<std::string> error) mutable {
        if (error) return done(make_error("the page could not register the listener: " + *error));
        listener_table(app).add(webview, {event, id, std::move(target), handler});
        done(id);
      });
}

Result<void> unlisten(const ApplicationHandle& app, const std::string& webview, const std::string& event,
                      std::uint32_t id) {
  if (auto r = check_event_name(event); !r) return r;
  listener_table(app).remove(webview, event, id);
  bridge::evaluate_in_webview(app, webview,
                              "window['" + std::string(bridge::kEventInternals) + "'].unregisterListener(" +
                                  bridge::single_quoted(event) + ", " + std::to_string(id) + ")");
  return {};
}

Result<void> emit_event(const ApplicationHandle& app, const std::string& event, const JsonValue& payload) {
  if (auto r = check_event_name(event); !r) return r;
  return deliver(app, event, payload, listener_table(app).matching(event, nullptr));
}

Result<void> emit_event_to(const ApplicationHandle& app, const JsonValue& target, const std::string& event,
                           const JsonValue& payload) {
  if (auto r = check_event_name(event); !r) return r;
  auto parsed = parse_target(target);
  if (!parsed) return parsed.take_error();
  return deliver(app, event, payload, listener_table(app).matching(event, &*parsed));
}

Result<void> emit_event_to_webview(const ApplicationHandle& app, const std::string& webview, const std::string& event,
                                   const JsonValue& payload) {
  if (auto r = check_event_name(event); !r) return r;
  auto all = listener_table(app).matching(event, nullptr);
  std::map<std::string, std::vector<std::uint32_t>> one;
  if (auto it = all.find(webview); it != all.end()) one.insert(*it);
  return deliver(app, event, payload, one);
}

}  // namespace harbor::events
