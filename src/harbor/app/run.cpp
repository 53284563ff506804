#include "harbor/app/run.h"

#include "harbor/bridge/resource_table.h"
#include "harbor/events/listeners.h"
#include "harbor/modules/core_modules.h"

namespace harbor {

namespace {

constexpr auto kNothing = [] {};

// The application keeps its hooks, so they hold it weakly.
void install_window_event_hooks(ApplicationHandle& app) {
  // A page that listens for the close request decides what happens; the close is cancelled.
  app.app().set_close_requested_hook(held_weakly(app, [] { return true; }, [](const ApplicationHandle& a, const std::string& label) {
    if (!events::listener_table(a).has_listener(label, events::kCloseRequestedEvent)) return true;
    (void)events::emit_event_to_webview(a, label, std::string(events::kCloseRequestedEvent), JsonValue(nullptr));
    return false;
  }));
  // A closed web view's listeners, unfetched channel data, held requests and resources go
  // with it; the other pages hear of it.
  app.app().set_window_destroyed_hook(held_weakly(app, kNothing, [](const ApplicationHandle& a, const std::string& label) {
    events::listener_table(a).forget(label);
    bridge::Bridge::of(a).forget_page(label);
    forget_resource_table(a, label);
    (void)events::emit_event_to(a, JsonValue{{"kind", "WebviewWindow"}, {"label", label}},
                                std::string(events::kDestroyedEvent), JsonValue(nullptr));
  }));
}

}  // namespace

Result<void> install_core(ApplicationHandle& app, std::shared_ptr<bridge::AccessGate> gate) {
  if (auto r = bridge::install_bridge(app, std::move(gate)); !r) return r;
  events::listener_table(app);
  modules::register_core_modules(app);
  install_window_event_hooks(app);
  return {};
}

Result<int> run_application_loop(ApplicationBuilder builder, ApplicationContext context,
                                 std::unique_ptr<platform::Backend> backend, std::optional<ApplicationHandle>* handle_out) {
  return run_application_with(
      std::move(builder), std::move(context), std::move(backend),
      [](ApplicationHandle& app) { return install_core(app, bridge::make_rule_store_gate(app.context())); }, handle_out);
}

}  // namespace harbor
