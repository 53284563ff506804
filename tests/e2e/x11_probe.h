// Reads windows back from the X server over a connection of its own, so that tests see
// what the window system holds rather than what GTK believes.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace harbor::e2e {

struct XWindowFacts {
  unsigned long id = 0;
  int x = 0, y = 0;  // root coordinates, physical pixels
  int width = 0, height = 0;
  bool viewable = false;
  std::optional<int> min_width, min_height;  // WM_NORMAL_HINTS
  std::optional<bool> decorated;             // _MOTIF_WM_HINTS, when it says anything about decorations
  bool focused = false;
};

struct XScreenFacts {
  int width = 0, height = 0;
};

/// A RandR monitor: its place on the screen in physical pixels.
struct XMonitorFacts {
  int x = 0, y = 0, width = 0, height = 0;
};

class X11Probe {
 public:
  X11Probe();
  ~X11Probe();
  X11Probe(const X11Probe&) = delete;
  X11Probe& operator=(const X11Probe&) = delete;

  bool connected() const { return m_display != nullptr; }
  XScreenFacts screen() const;
  /// The mapped or unmapped top-level window titled `title` (_NET_WM_NAME or WM_NAME).
  std::optional<XWindowFacts> find(const std::string& title) const;
  /// How many top-level windows carry any title at all.
  int titled_windows() const;
  /// The pointer's position on the root window.
  std::pair<int, int> pointer() const;
  /// The server's monitors (RandR 1.5), in its order.
  std::vector<XMonitorFacts> monitors() const;
  /// Synthetic pointer input through the XTest extension, as a user's hand would give it.
  void move_pointer(int x, int y) const;
  void press_left_button(bool down) const;

  /// Asks the window to close the way a window manager does (WM_DELETE_WINDOW).
  void request_close(unsigned long id) const;

 private:
  void* m_display = nullptr;
};

}  // namespace harbor::e2e
