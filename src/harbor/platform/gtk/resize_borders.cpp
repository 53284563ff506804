/*
 * Lays four thin event boxes over the edges of an overlay and turns a primary press on them into a
 * resize drag run by the window manager. Pointer moves and presses both go through hit_code_at,
 * which finds the edge from the position in the window, so corners work without bands of their
 * own. One table then turns that code into a cursor or a GDK edge. The maximised state and the
 * top-only setting together decide which bands show. The object must go while its window still
 * exists, because its destructor disconnects from it.
 */
#include "harbor/platform/gtk/resize_borders.h"

namespace harbor::platform::gtk {
namespace {

// The sizing-frame width of the system at 96 DPI, in logical pixels; GDK scales it.
constexpr int kBandWidth = 4;
constexpr int kBandHeight = 4;

struct EdgeEntry {
  HitCode code;
  GdkWindowEdge edge;
  const char* cursor;
};

// Each edge code with its window-manager edge and its cursor.
constexpr EdgeEntry kEdges[] = {
    {HitCode::Left, GDK_WINDOW_EDGE_WEST, "w-resize"},
    {HitCode::Right, GDK_WINDOW_EDGE_EAST, "e-resize"},
    {HitCode::Top, GDK_WINDOW_EDGE_NORTH, "n-resize"},
    {HitCode::TopLeft, GDK_WINDOW_EDGE_NORTH_WEST, "nw-resize"},
    {HitCode::TopRight, GDK_WINDOW_EDGE_NORTH_EAST, "ne-resize"},
    {HitCode::Bottom, GDK_WINDOW_EDGE_SOUTH, "s-resize"},
    {HitCode::BottomLeft, GDK_WINDOW_EDGE_SOUTH_WEST, "sw-resize"},
    {HitCode::BottomRight, GDK_WINDOW_EDGE_SOUTH_EAST, "se-resize"},
};

// Codes without an entry, such as Transparent and Caption, give nullptr, which callers take as no
// resize edge.
const EdgeEntry* edge_entry(HitCode code) {
  for (const EdgeEntry& entry : kEdges)
    if (entry.code == code) return &entry;
  return nullptr;
}

const char* cursor_name(HitCode code) {
  const EdgeEntry* entry = edge_entry(code);
  return entry ? entry->cursor : nullptr;
}

}  // namespace

// On false, `edge` is left unwritten, so callers must test the result before using it.
bool edge_for_hit_code(HitCode code, GdkWindowEdge& edge) {
  const EdgeEntry* entry = edge_entry(code);
  if (entry) edge = entry->edge;
  return entry != nullptr;
}

ResizeBorders::ResizeBorders(GtkWindow* window, GtkOverlay* overlay, bool top_only)
    : m_window(window), m_top_only(top_only) {
  struct Layout {
    GtkAlign halign, valign;
    int width, height;
  };
  // The order is top, bottom, left, right, and update_visibility relies on the top band being at
  // index 0. A size of -1 sets no minimum, as FILL stretches the band along that side.
  const Layout layouts[4] = {{GTK_ALIGN_FILL, GTK_ALIGN_START, -1, kBandHeight},
                             {GTK_ALIGN_FILL, GTK_ALIGN_END, -1, kBandHeight},
                             {GTK_ALIGN_START, GTK_ALIGN_FILL, kBandWidth, -1},
                             {GTK_ALIGN_END, GTK_ALIGN_FILL, kBandWidth, -1}};
  for (std::size_t i = 0; i < m_bands.size(); ++i) {
    GtkWidget* band = gtk_event_box_new();
    gtk_widget_set_name(band, "harbor-resize-borders");
    gtk_widget_set_halign(band, layouts[i].halign);
    gtk_widget_set_valign(band, layouts[i].valign);
    gtk_widget_set_size_request(band, layouts[i].width, layouts[i].height);
    gtk_widget_add_events(band, GDK_POINTER_MOTION_MASK | GDK_BUTTON_PRESS_MASK | GDK_ENTER_NOTIFY_MASK);
    g_signal_connect(band, "motion-notify-event", G_CALLBACK(on_pointer), this);
    g_signal_connect(band, "enter-notify-event", G_CALLBACK(on_pointer), this);
    g_signal_connect(band, "button-press-event", G_CALLBACK(on_press), this);
    gtk_overlay_add_overlay(overlay, band);
    // The overlay holds its own reference. This extra one keeps the pointer valid until the
    // destructor, even if the overlay lets go of the band first.
    m_bands[i] = GTK_WIDGET(g_object_ref(band));
  }
  m_state_handler = g_signal_connect(m_window, "window-state-event", G_CALLBACK(on_window_state), this);
  // The signal reports only later changes, so a window that is already maximised has to be asked
  // here.
  m_maximized = gtk_window_is_maximized(m_window);
  update_visibility();
}

ResizeBorders::~ResizeBorders() {
  g_signal_handler_disconnect(m_window, m_state_handler);
  for (GtkWidget* band : m_bands) {
    gtk_widget_destroy(band);
    g_object_unref(band);
  }
}

// Visibility is applied again even when the value is unchanged: GtkNativeWindow::show depends on
// that after gtk_widget_show_all.
void ResizeBorders::set_top_only(bool top_only) {
  m_top_only = top_only;
  update_visibility();
}

// While maximised there are no borders; with the shadow on only the top one.
void ResizeBorders::update_visibility() {
  for (std::size_t i = 0; i < m_bands.size(); ++i)
    gtk_widget_set_visible(m_bands[i], !m_maximized && (i == 0 || !m_top_only));
}

// The same rule as the Win32 ResizeBorders child, in window coordinates.
HitCode ResizeBorders::hit_code_at(GtkWidget* band, double x, double y) const {
  // Asked on every event, so a later change of the window's resizable setting takes effect without
  // rebuilding the bands.
  if (!gtk_window_get_resizable(m_window)) return HitCode::Transparent;
  GtkWidget* top = GTK_WIDGET(m_window);
  int wx = 0, wy = 0;
  // Event positions are relative to the band. If the right band starts at x = 796 in a window 800
  // wide, an event at x = 2 becomes 798, which the hit test can compare with the window's bounds.
  if (!gtk_widget_translate_coordinates(band, top, static_cast<int>(x), static_cast<int>(y), &wx, &wy))
    return HitCode::Transparent;
  const Rect bounds{0, 0, gtk_widget_get_allocated_width(top), gtk_widget_get_allocated_height(top)};
  return resize_borders_hit_test(bounds, Point{wx, wy}, Size{kBandWidth, kBandHeight}, m_top_only);
}

gboolean ResizeBorders::on_pointer(GtkWidget* band, GdkEvent* event, gpointer data) {
  auto* self = static_cast<ResizeBorders*>(data);
  // Motion and enter events keep x and y at different places: ask GDK.
  double x = 0, y = 0;
  if (!gdk_event_get_coords(event, &x, &y)) return FALSE;
  const char* name = cursor_name(self->hit_code_at(band, x, y));
  GdkWindow* window = gtk_widget_get_window(band);
  if (!window) return FALSE;
  GdkCursor* cursor = name ? gdk_cursor_new_from_name(gdk_window_get_display(window), name) : nullptr;
  // A null cursor clears the band's own, so it shows its parent's. GDK keeps its own reference,
  // which is why ours is dropped next.
  gdk_window_set_cursor(window, cursor);
  if (cursor) g_object_unref(cursor);
  return FALSE;
}

gboolean ResizeBorders::on_press(GtkWidget* band, GdkEventButton* event, gpointer data) {
  auto* self = static_cast<ResizeBorders*>(data);
  // A double click also delivers a GDK_2BUTTON_PRESS event; the type check keeps it from starting
  // another drag.
  if (event->button != GDK_BUTTON_PRIMARY || event->type != GDK_BUTTON_PRESS) return FALSE;
  GdkWindowEdge edge;
  if (!edge_for_hit_code(self->hit_code_at(band, event->x, event->y), edge)) return TRUE;
  // The window manager takes over the pointer from here, so it needs root coordinates and the time
  // of the press itself.
  gtk_window_begin_resize_drag(self->m_window, edge, static_cast<gint>(event->button), static_cast<gint>(event->x_root),
                               static_cast<gint>(event->y_root), event->time);
  return TRUE;
}

gboolean ResizeBorders::on_window_state(GtkWidget*, GdkEventWindowState* event, gpointer data) {
  auto* self = static_cast<ResizeBorders*>(data);
  // new_window_state holds the full state, not just what changed, so events about other states,
  // such as focus, leave the flag correct.
  self->m_maximized = (event->new_window_state & GDK_WINDOW_STATE_MAXIMIZED) != 0;
  self->update_visibility();
  return FALSE;
}

}  // namespace harbor::platform::gtk
