// The event module: listen, unlisten, emit, emit_to.
#include "harbor/events/listeners.h"
#include "harbor/modules/core_modules.h"

namespace harbor::modules {

namespace {

// Answers once the page has registered the listener.
void listen(const bridge::Invoke& invoke) {
  auto event = invoke.string_arg("event");
  if (!event) return invoke.reject(event.error().message);
  auto target = invoke.arg("target");
  if (!target) return invoke.reject(target.error().message);
  auto handler = invoke.u32_arg("handler");
  if (!handler) return invoke.reject(handler.error().message);
  // The parse is a check made early, so that a bad target is refused before anything is
  // registered; the listener gets the JSON value itself, not the parsed one.
  if (auto parsed = events::parse_target(*target); !parsed)
    return invoke.reject(invoke.invalid_arg("target", parsed.error().message).message);
  // The callback gives the answer, so it holds the resolver itself and not a reference to this
  // call.
  events::listen(invoke.app, invoke.webview_label, *event, *target, *handler,
                 [resolver = invoke.resolver](Result<std::uint32_t> id) {
                   if (id) resolver->resolve(JsonValue(*id));
                   else resolver->reject(id.error().message);
                 });
}

// Takes the listener off under the calling webview's label, with the number that listen answered,
// and answers null.
Result<JsonValue> unlisten(const bridge::Invoke& invoke) {
  auto event = invoke.string_arg("event");
  if (!event) return event.take_error();
  auto id = invoke.u32_arg("eventId");
  if (!id) return id.take_error();
  if (auto r = events::unlisten(invoke.app, invoke.webview_label, *event, *id); !r) return r.take_error();
  return JsonValue(nullptr);
}

// Serves both emit and emit_to. With to_target the target is read and checked first, and its
// presence picks the function that sends.
Result<JsonValue> emit(const bridge::Invoke& invoke, bool to_target) {
  std::optional<JsonValue> target;
  if (to_target) {
    auto t = invoke.arg("target");
    if (!t) return t.take_error();
    if (auto parsed = events::parse_target(*t); !parsed) return invoke.invalid_arg("target", parsed.error().message);
    target = *t;
  }
  auto event = invoke.string_arg("event");
  if (!event) return event.take_error();
  // Stands in for a payload the page left out. It is static so that the reference below can bind
  // to either value without a copy.
  static const JsonValue kNoPayload;
  const JsonValue* given = invoke.optional_arg("payload");
  const JsonValue& payload = given ? *given : kNoPayload;
  auto sent = target ? events::emit_event_to(invoke.app, *target, *event, payload)
                     : events::emit_event(invoke.app, *event, payload);
  if (!sent) return sent.take_error();
  return JsonValue(nullptr);
}

// The listen row has no invoke.answer, because listen rejects or resolves the call itself, perhaps
// later.
constexpr CommandEntry kCommands[] = {
    {"listen", [](bridge::Invoke& invoke) { listen(invoke); }},
    {"unlisten", [](bridge::Invoke& invoke) { invoke.answer(unlisten(invoke)); }},
    {"emit", [](bridge::Invoke& invoke) { invoke.answer(emit(invoke, false)); }},
    {"emit_to", [](bridge::Invoke& invoke) { invoke.answer(emit(invoke, true)); }},
};

}  // namespace

std::span<const CommandEntry> event_commands() { return kCommands; }

}  // namespace harbor::modules
