#include "harbor/modules/window_common.h"

#include "harbor/bridge/bridge.h"

namespace harbor::modules {

Result<std::shared_ptr<Window>> labelled_window(const bridge::Invoke& invoke, std::string_view not_found) {
  auto label = invoke.optional_string_arg("label");
  if (!label) return label.take_error();
  auto window = invoke.app.get_window(label->value_or(invoke.window_label));
  if (!window || !window->native()) return make_error(std::string(not_found));
  return window;
}

void on_event_loop(bridge::Invoke& invoke, void (*work)(bridge::Invoke& invoke)) {
  if (bridge::Bridge::of(invoke.app).on_loop_thread()) return work(invoke);
  invoke.app.post([invoke, work]() mutable { work(invoke); });
}

AnswerJson size_answer(const platform::PhysicalSize& size) {
  return AnswerJson{{"width", size.width}, {"height", size.height}};
}

AnswerJson position_answer(const platform::PhysicalPosition& position) {
  return AnswerJson{{"x", position.x}, {"y", position.y}};
}

AnswerJson monitor_answer(const platform::MonitorRecord& monitor) {
  AnswerJson out = AnswerJson::object();
  out["name"] = monitor.name ? AnswerJson(*monitor.name) : AnswerJson(nullptr);
  out["size"] = size_answer(monitor.bounds.size);
  out["position"] = position_answer(monitor.bounds.position);
  out["workArea"] = AnswerJson{{"position", position_answer(monitor.work_area.position)},
                               {"size", size_answer(monitor.work_area.size)}};
  out["scaleFactor"] = monitor.scale_factor;
  return out;
}

AnswerJson optional_monitor_answer(const std::optional<platform::MonitorRecord>& monitor) {
  return monitor ? monitor_answer(*monitor) : AnswerJson(nullptr);
}

}  // namespace harbor::modules
