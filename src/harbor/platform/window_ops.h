// What the window commands ask of a native window: its rectangles, states and monitors in
// physical pixels, and the operations that minimise, maximise, restore and close it.
// Kept apart from backend.h so that each group of operations has a block of its own.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "harbor/support/result.h"

namespace harbor::platform {

struct PhysicalSize {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  friend bool operator==(const PhysicalSize&, const PhysicalSize&) = default;
};

struct PhysicalPosition {
  std::int32_t x = 0;
  std::int32_t y = 0;
  friend bool operator==(const PhysicalPosition&, const PhysicalPosition&) = default;
};

/// A rectangle on the desktop: its top-left corner and its size.
struct PhysicalRect {
  PhysicalPosition position;
  PhysicalSize size;
  /// True when the point lies inside (the right and bottom edges are outside).
  bool contains(std::int64_t x, std::int64_t y) const;
  friend bool operator==(const PhysicalRect&, const PhysicalRect&) = default;
};

/// One monitor as the window system reports it.
struct MonitorRecord {
  std::optional<std::string> name;
  PhysicalRect bounds;
  PhysicalRect work_area;
  double scale_factor = 1.0;
  friend bool operator==(const MonitorRecord&, const MonitorRecord&) = default;
};

/// The monitor whose bounds contain the point, or nothing.
std::optional<MonitorRecord> monitor_holding(const std::vector<MonitorRecord>& monitors, std::int64_t x, std::int64_t y);

/// The primary monitor: the one that holds the point (0, 0).
std::optional<MonitorRecord> primary_of(const std::vector<MonitorRecord>& monitors);

/// The yes-or-no states of a window the pages may ask for.
enum class WindowFlag {
  Fullscreen,
  Minimized,
  Maximized,
  Focused,
  Decorated,
  Resizable,
  Maximizable,
  Minimizable,
  Closable,
  Visible,
  Enabled,
  AlwaysOnTop,
};

/// The client area (inner) or the whole window rectangle (outer).
enum class WindowArea { Inner, Outer };

/// A pointer position on the desktop in physical pixels, kept with its fraction.
struct CursorPosition {
  double x = 0;
  double y = 0;
};

/// Window operations of the window and web-view commands. Called on the event-loop thread.
class WindowOps {
 public:
  virtual ~WindowOps() = default;

  virtual Result<PhysicalRect> area(WindowArea which) const = 0;
  virtual Result<double> scale_factor() const = 0;
  virtual Result<bool> flag(WindowFlag which) const = 0;
  /// "light" or "dark".
  virtual std::string theme() const = 0;
  /// Every monitor of the window's display.
  virtual Result<std::vector<MonitorRecord>> monitors() const = 0;
  /// The monitor that holds the window, or nothing.
  virtual Result<std::optional<MonitorRecord>> current_monitor() const = 0;
  virtual Result<CursorPosition> cursor_position() const = 0;
  /// The web view's rectangle; its position is relative to the window's client area.
  virtual Result<PhysicalRect> webview_area() const = 0;

  virtual void minimize() = 0;
  virtual void maximize() = 0;
  virtual void unmaximize() = 0;
  /// A close request like the user's: the window's close-requested callback decides.
  virtual void request_close() = 0;
};

}  // namespace harbor::platform
