// Edge bands of a frameless GTK window. The web view covers the whole window, so bands
// laid over its edges take the pointer there and start the window manager's resize.
#pragma once

#include <gtk/gtk.h>

#include <array>

#include "harbor/platform/frameless.h"

namespace harbor::platform::gtk {

/// The window-manager edge for an edge code, or false for any other code.
bool edge_for_hit_code(HitCode code, GdkWindowEdge& edge);

class ResizeBorders {
 public:
  /// Lays the bands over `overlay`, the window's only child. With `top_only` there is
  /// just the top band (the shadow setting is on); otherwise all four edges and corners.
  ResizeBorders(GtkWindow* window, GtkOverlay* overlay, bool top_only);
  ~ResizeBorders();
  ResizeBorders(const ResizeBorders&) = delete;
  ResizeBorders& operator=(const ResizeBorders&) = delete;

  void set_top_only(bool top_only);
  bool top_only() const { return m_top_only; }

 private:
  void update_visibility();
  HitCode hit_code_at(GtkWidget* band, double x, double y) const;
  static gboolean on_pointer(GtkWidget* band, GdkEvent* event, gpointer self);
  static gboolean on_press(GtkWidget* band, GdkEventButton* event, gpointer self);
  static gboolean on_window_state(GtkWidget*, GdkEventWindowState* event, gpointer self);

  GtkWindow* m_window;
  std::array<GtkWidget*, 4> m_bands{};  // top, bottom, left, right
  bool m_top_only;
  bool m_maximized = false;
  gulong m_state_handler = 0;
};

}  // namespace harbor::platform::gtk
