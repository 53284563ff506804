// What the window and web-view modules share: the window a call names, the run on the
// event-loop thread, and the answer shapes of sizes, positions and monitors.
#pragma once

#include <memory>
#include <string_view>

#include "harbor/bridge/command.h"
#include "harbor/platform/window_ops.h"

namespace harbor::modules {

/// The window named by the call's optional "label", or the calling page's window when it is
/// absent or null. A label that names no window fails with `not_found`.
Result<std::shared_ptr<Window>> labelled_window(const bridge::Invoke& invoke, std::string_view not_found);

/// Runs `work` on the event-loop thread, where windows live: at once when the call is
/// there already, else posted.
void on_event_loop(bridge::Invoke& invoke, void (*work)(bridge::Invoke& invoke));

/// {"width", "height"}, {"x", "y"}, and the monitor record {"name", "size", "position",
/// "workArea": {"position", "size"}, "scaleFactor"}, members in that order.
AnswerJson size_answer(const platform::PhysicalSize& size);
AnswerJson position_answer(const platform::PhysicalPosition& position);
AnswerJson monitor_answer(const platform::MonitorRecord& monitor);
AnswerJson optional_monitor_answer(const std::optional<platform::MonitorRecord>& monitor);

}  // namespace harbor::modules
