#include "harbor/platform/window_ops.h"

namespace harbor::platform {

bool PhysicalRect::contains(std::int64_t x, std::int64_t y) const {
  return x >= position.x && y >= position.y && x < std::int64_t{position.x} + size.width &&
         y < std::int64_t{position.y} + size.height;
}

std::optional<MonitorRecord> monitor_holding(const std::vector<MonitorRecord>& monitors, std::int64_t x, std::int64_t y) {
  for (const auto& monitor : monitors)
    if (monitor.bounds.contains(x, y)) return monitor;
  return std::nullopt;
}

std::optional<MonitorRecord> primary_of(const std::vector<MonitorRecord>& monitors) { return monitor_holding(monitors, 0, 0); }

}  // namespace harbor::platform
