// The window module: the pages query and move, minimise, maximise and close their windows.
// Every query and operation runs on the event-loop thread; sizes and positions are
// physical pixels.
#include <algorithm>
#include <cmath>
#include <limits>

#include "harbor/bridge/texts.h"
#include "harbor/modules/command_table.h"
#include "harbor/modules/core_modules.h"
#include "harbor/modules/window_common.h"
#include "harbor/platform/frameless.h"

namespace harbor::modules {
namespace {

using platform::NativeWindow;
using platform::WindowArea;
using platform::WindowFlag;

using bridge::texts::kWindowNotFound;

// Runs `query` on the named window and answers with its value.
template <Result<AnswerJson> (*query)(NativeWindow&, const bridge::Invoke&)>
void window_command(bridge::Invoke& invoke) {
  on_event_loop(invoke, [](bridge::Invoke& call) {
    auto window = labelled_window(call, kWindowNotFound);
    if (!window) return call.reject(window.error().message);
    call.answer(query(*(*window)->native(), call));
  });
}

template <WindowFlag which>
Result<AnswerJson> flag(NativeWindow& window, const bridge::Invoke&) {
  auto value = window.flag(which);
  if (!value) return value.take_error();
  return AnswerJson(*value);
}

template <WindowArea which>
Result<AnswerJson> position(NativeWindow& window, const bridge::Invoke&) {
  auto rect = window.area(which);
  if (!rect) return rect.take_error();
  return position_answer(rect->position);
}

template <WindowArea which>
Result<AnswerJson> size(NativeWindow& window, const bridge::Invoke&) {
  auto rect = window.area(which);
  if (!rect) return rect.take_error();
  return size_answer(rect->size);
}

Result<AnswerJson> scale_factor(NativeWindow& window, const bridge::Invoke&) {
  auto scale = window.scale_factor();
  if (!scale) return scale.take_error();
  return AnswerJson(*scale);
}

Result<AnswerJson> title(NativeWindow& window, const bridge::Invoke&) { return AnswerJson(window.title()); }
Result<AnswerJson> theme(NativeWindow& window, const bridge::Invoke&) { return AnswerJson(window.theme()); }

Result<AnswerJson> available_monitors(NativeWindow& window, const bridge::Invoke&) {
  auto monitors = window.monitors();
  if (!monitors) return monitors.take_error();
  AnswerJson out = AnswerJson::array();
  for (const auto& monitor : *monitors) out.push_back(monitor_answer(monitor));
  return out;
}

Result<AnswerJson> current_monitor(NativeWindow& window, const bridge::Invoke&) {
  auto monitor = window.current_monitor();
  if (!monitor) return monitor.take_error();
  return optional_monitor_answer(*monitor);
}

Result<AnswerJson> primary_monitor(NativeWindow& window, const bridge::Invoke&) {
  auto monitors = window.monitors();
  if (!monitors) return monitors.take_error();
  return optional_monitor_answer(platform::primary_of(*monitors));
}

// A desktop coordinate: a JSON number with its fraction dropped (toward zero), clamped to
// the signed 32-bit range.
Result<std::int32_t> coordinate_arg(const bridge::Invoke& invoke, std::string_view name) {
  auto value = invoke.f64_arg(name);
  if (!value) return value.take_error();
  const double whole = std::trunc(*value);
  constexpr double lowest = std::numeric_limits<std::int32_t>::min();
  constexpr double highest = std::numeric_limits<std::int32_t>::max();
  return static_cast<std::int32_t>(std::clamp(whole, lowest, highest));
}

Result<AnswerJson> monitor_from_point(NativeWindow& window, const bridge::Invoke& invoke) {
  auto x = coordinate_arg(invoke, "x");
  if (!x) return x.take_error();
  auto y = coordinate_arg(invoke, "y");
  if (!y) return y.take_error();
  auto monitors = window.monitors();
  if (!monitors) return monitors.take_error();
  return optional_monitor_answer(platform::monitor_holding(*monitors, *x, *y));
}

Result<AnswerJson> cursor_position(NativeWindow& window, const bridge::Invoke&) {
  auto cursor = window.cursor_position();
  if (!cursor) return cursor.take_error();
  return AnswerJson{{"x", cursor->x}, {"y", cursor->y}};
}

Result<AnswerJson> minimize(NativeWindow& window, const bridge::Invoke&) {
  window.minimize();
  return AnswerJson(nullptr);
}

Result<AnswerJson> toggle_maximize(NativeWindow& window, const bridge::Invoke&) {
  auto maximized = window.flag(WindowFlag::Maximized);
  if (!maximized) return maximized.take_error();
  if (*maximized) window.unmaximize();
  else window.maximize();
  return AnswerJson(nullptr);
}

// The drag region's double click: only a resizable window changes, and only a maximisable
// one is maximised.
Result<AnswerJson> internal_toggle_maximize(NativeWindow& window, const bridge::Invoke&) {
  auto resizable = window.flag(WindowFlag::Resizable);
  if (!resizable) return resizable.take_error();
  if (!*resizable) return AnswerJson(nullptr);
  auto maximized = window.flag(WindowFlag::Maximized);
  if (!maximized) return maximized.take_error();
  if (*maximized) {
    window.unmaximize();
    return AnswerJson(nullptr);
  }
  auto maximizable = window.flag(WindowFlag::Maximizable);
  if (!maximizable) return maximizable.take_error();
  if (*maximizable) window.maximize();
  return AnswerJson(nullptr);
}

Result<AnswerJson> start_dragging(NativeWindow& window, const bridge::Invoke&) {
  window.start_window_drag(static_cast<int>(platform::HitCode::Caption));
  return AnswerJson(nullptr);
}

// The close request always goes through the loop's queue, so a page's listener for the
// close-requested event hears of it after this call has been answered.
void close(bridge::Invoke& invoke) {
  on_event_loop(invoke, [](bridge::Invoke& call) {
    auto window = labelled_window(call, kWindowNotFound);
    if (!window) return call.reject(window.error().message);
    call.app.post([app = call.app, label = (*window)->label()] {
      if (auto target = app.get_window(label); target && target->native()) target->native()->request_close();
    });
    call.resolve(JsonValue(nullptr));
  });
}

void get_all_windows(bridge::Invoke& invoke) {
  on_event_loop(invoke, [](bridge::Invoke& call) {
    AnswerJson labels = AnswerJson::array();
    for (const auto& label : call.app.app().window_labels()) labels.push_back(label);
    call.resolve(std::move(labels));
  });
}

constexpr CommandEntry kWindowCommands[] = {
    {"available_monitors", window_command<available_monitors>},
    {"close", close},
    {"current_monitor", window_command<current_monitor>},
    {"cursor_position", window_command<cursor_position>},
    {"get_all_windows", get_all_windows},
    {"inner_position", window_command<position<WindowArea::Inner>>},
    {"inner_size", window_command<size<WindowArea::Inner>>},
    {"internal_toggle_maximize", window_command<internal_toggle_maximize>},
    {"is_always_on_top", window_command<flag<WindowFlag::AlwaysOnTop>>},
    {"is_closable", window_command<flag<WindowFlag::Closable>>},
    {"is_decorated", window_command<flag<WindowFlag::Decorated>>},
    {"is_enabled", window_command<flag<WindowFlag::Enabled>>},
    {"is_focused", window_command<flag<WindowFlag::Focused>>},
    {"is_fullscreen", window_command<flag<WindowFlag::Fullscreen>>},
    {"is_maximizable", window_command<flag<WindowFlag::Maximizable>>},
    {"is_maximized", window_command<flag<WindowFlag::Maximized>>},
    {"is_minimizable", window_command<flag<WindowFlag::Minimizable>>},
    {"is_minimized", window_command<flag<WindowFlag::Minimized>>},
    {"is_resizable", window_command<flag<WindowFlag::Resizable>>},
    {"is_visible", window_command<flag<WindowFlag::Visible>>},
    {"minimize", window_command<minimize>},
    {"monitor_from_point", window_command<monitor_from_point>},
    {"outer_position", window_command<position<WindowArea::Outer>>},
    {"outer_size", window_command<size<WindowArea::Outer>>},
    {"primary_monitor", window_command<primary_monitor>},
    {"scale_factor", window_command<scale_factor>},
    {"start_dragging", window_command<start_dragging>},
    {"theme", window_command<theme>},
    {"title", window_command<title>},
    {"toggle_maximize", window_command<toggle_maximize>},
};

}  // namespace

std::span<const CommandEntry> window_commands() { return kWindowCommands; }


}  // namespace harbor::modules
