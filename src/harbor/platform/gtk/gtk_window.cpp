#include "harbor/platform/gtk/gtk_window.h"

#include "harbor/platform/gtk/gtk_menu.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace harbor::platform::gtk {
namespace {

// The primary monitor: the one holding (0, 0). GDK's own primary is whatever the X
// server was told, which need not be there. Without one, the first monitor.
GdkMonitor* primary_monitor() {
  GdkDisplay* display = gdk_display_get_default();
  if (!display || gdk_display_get_n_monitors(display) == 0) return nullptr;
  for (int i = 0; i < gdk_display_get_n_monitors(display); ++i) {
    GdkMonitor* monitor = gdk_display_get_monitor(display, i);
    GdkRectangle area;
    gdk_monitor_get_geometry(monitor, &area);
    if (area.x <= 0 && area.y <= 0 && area.x + area.width > 0 && area.y + area.height > 0) return monitor;
  }
  return gdk_display_get_monitor(display, 0);
}

// A GDK rectangle (logical pixels) in physical pixels.
PhysicalRect physical(const GdkRectangle& area, int scale) {
  return PhysicalRect{{area.x * scale, area.y * scale},
                      {static_cast<std::uint32_t>(std::max(0, area.width * scale)),
                       static_cast<std::uint32_t>(std::max(0, area.height * scale))}};
}

MonitorRecord monitor_record(GdkMonitor* monitor) {
  const int scale = std::max(1, gdk_monitor_get_scale_factor(monitor));
  GdkRectangle bounds, work;
  gdk_monitor_get_geometry(monitor, &bounds);
  gdk_monitor_get_workarea(monitor, &work);
  MonitorRecord record;
  if (const char* model = gdk_monitor_get_model(monitor)) record.name = model;
  record.bounds = physical(bounds, scale);
  record.work_area = physical(work, scale);
  record.scale_factor = scale;
  return record;
}

// Physical pixels back to GTK's logical ones; exact at GTK's integer scales.
gint to_logical(std::int64_t physical, int scale) {
  return static_cast<gint>(std::lround(static_cast<double>(physical) / scale));
}

void set_icon(GtkWindow* window, const IconImage& icon) {
  if (icon.width == 0 || icon.height == 0 || icon.rgba.size() < std::size_t{icon.width} * icon.height * 4) return;
  GBytes* bytes = g_bytes_new(icon.rgba.data(), icon.rgba.size());
  GdkPixbuf* pixbuf = gdk_pixbuf_new_from_bytes(bytes, GDK_COLORSPACE_RGB, TRUE, 8, static_cast<int>(icon.width),
                                                static_cast<int>(icon.height), static_cast<int>(icon.width * 4));
  gtk_window_set_icon(window, pixbuf);
  g_object_unref(pixbuf);
  g_bytes_unref(bytes);
}

// Size, minimum and maximum size and position, from logical values at the primary
// monitor's scale (a window without a position opens on that monitor).
void place(GtkWindow* window, const WindowSettings& settings) {
  GdkMonitor* monitor = primary_monitor();
  const int scale = monitor ? std::max(1, gdk_monitor_get_scale_factor(monitor)) : 1;
  const std::int64_t width = to_physical(settings.width, scale);
  const std::int64_t height = to_physical(settings.height, scale);
  GdkGeometry hints{};
  int mask = 0;
  if (settings.min_width || settings.min_height) {
    hints.min_width = to_logical(to_physical(settings.min_width.value_or(0), scale), scale);
    hints.min_height = to_logical(to_physical(settings.min_height.value_or(0), scale), scale);
    mask |= GDK_HINT_MIN_SIZE;
  }
  if (settings.max_width || settings.max_height) {
    hints.max_width = settings.max_width ? to_logical(to_physical(*settings.max_width, scale), scale) : G_MAXINT;
    hints.max_height = settings.max_height ? to_logical(to_physical(*settings.max_height, scale), scale) : G_MAXINT;
    mask |= GDK_HINT_MAX_SIZE;
  }
  if (mask) gtk_window_set_geometry_hints(window, nullptr, &hints, static_cast<GdkWindowHints>(mask));

  if (!monitor) {
    gtk_window_set_default_size(window, to_logical(width, scale), to_logical(height, scale));
    if (settings.x && settings.y)
      gtk_window_move(window, static_cast<gint>(std::lround(*settings.x)), static_cast<gint>(std::lround(*settings.y)));
    return;
  }
  // The first placement lies inside the work area, so every edge can be reached: the size
  // is cut first (not below the minimum), then the position.
  GdkRectangle area;
  gdk_monitor_get_workarea(monitor, &area);
  const Rect work{area.x * scale, area.y * scale, (area.x + area.width) * scale, (area.y + area.height) * scale};
  const Size outer{static_cast<int>(width), static_cast<int>(height)};
  Point origin{work.left, work.top};
  if (settings.center) origin = center_in_work_area(work, outer);
  else if (settings.x && settings.y)
    origin = Point{static_cast<int>(to_physical(*settings.x, scale)), static_cast<int>(to_physical(*settings.y, scale))};
  const Size minimum{static_cast<int>(to_physical(settings.min_width.value_or(0), scale)),
                     static_cast<int>(to_physical(settings.min_height.value_or(0), scale))};
  const Rect placed = fit_in_work_area(work, origin, outer, minimum);
  gtk_window_set_default_size(window, to_logical(placed.width(), scale), to_logical(placed.height(), scale));
  gtk_window_move(window, to_logical(placed.left, scale), to_logical(placed.top, scale));
}

class GtkNativeWindow final : public NativeWindow {
 public:
  GtkNativeWindow(GtkWidget* window, GtkWidget* box, GtkWidget* overlay, const WindowSettings& settings,
                  WindowCallbacks callbacks, Guard guard)
      : m_window(window),
        m_overlay(overlay),
        m_maximizable(settings.maximizable),
        m_minimizable(settings.minimizable),
        m_callbacks(std::move(callbacks)),
        m_guard(std::move(guard)) {
    m_menus = std::make_unique<MenuHost>(GTK_WINDOW(window), GTK_BOX(box), overlay,
                                         [this] { return m_view ? m_view->widget() : nullptr; }, m_guard);
    g_signal_connect(m_window, "delete-event", G_CALLBACK(on_delete), this);
    g_signal_connect(m_window, "destroy", G_CALLBACK(on_destroy), this);
    g_signal_connect(m_window, "button-release-event", G_CALLBACK(on_release), this);
    g_signal_connect(m_window, "map-event", G_CALLBACK(on_map), this);
  }
  ~GtkNativeWindow() override {
    if (m_move_watch) g_source_remove(m_move_watch);
    if (m_window) {
      g_signal_handlers_disconnect_by_data(m_window, this);
      m_menus.reset();
      m_borders.reset();
      m_view.reset();
      gtk_widget_destroy(m_window);
    }
  }

  Result<void> attach_webview(const WindowSettings& settings, WebViewOptions options) {
    auto view = WebKitView::create(settings, std::move(options), m_guard, [] {});
    if (!view) return view.take_error();
    m_view = std::move(view).value();
    gtk_container_add(GTK_CONTAINER(m_overlay), m_view->widget());
    // The view covers the window: a frameless resizable window needs bands over it. An X
    // window without decorations has no system frame outside its client area to lend the
    // left, right and bottom edges, so every edge gets a band, shadow or not.
    if (settings.resizable && !settings.decorations)
      m_borders = std::make_unique<ResizeBorders>(GTK_WINDOW(m_window), GTK_OVERLAY(m_overlay), false);
    return {};
  }

  void show() override {
    if (m_window) gtk_widget_show_all(m_window);
    if (m_borders) m_borders->set_top_only(m_borders->top_only());  // show_all showed every band
  }
  void hide() override {
    if (m_window) gtk_widget_hide(m_window);
  }
  // Input focus can go only to a mapped window; a window still on its way gets it once
  // the server has mapped it.
  void focus() override {
    if (!m_window) return;
    if (gtk_widget_get_mapped(m_window)) {
      gtk_window_present(GTK_WINDOW(m_window));
      return;
    }
    m_focus_when_mapped = true;
  }
  void unminimize() override {
    if (m_window) gtk_window_deiconify(GTK_WINDOW(m_window));
  }
  void destroy() override {
    if (m_window) gtk_widget_destroy(m_window);
  }
  // A page that closed itself leaves the window without a web view.
  WebView* webview() override { return m_view && m_view->widget() ? m_view.get() : nullptr; }
  std::string title() const override {
    const char* t = m_window ? gtk_window_get_title(GTK_WINDOW(m_window)) : nullptr;
    return t ? t : "";
  }

  // --- Menus: the bar sits above the overlay that holds the web view.
  Result<void> set_menu(const std::optional<std::vector<MenuNode>>& bar, MenuActivated on_activate) override {
    if (!m_menus) return make_error("window not found");
    return m_menus->set_menu(bar, std::move(on_activate));
  }
  Result<void> popup_menu(const std::vector<MenuNode>& items, std::optional<MenuPosition> at,
                          MenuActivated on_activate) override {
    if (!m_menus) return make_error("window not found");
    return m_menus->popup(items, at, std::move(on_activate));
  }
  void run_menu_action(MenuAction action) override {
    if (m_menus) m_menus->run_action(action);
  }
  void show_about(const AboutFacts& facts) override {
    if (m_menus) m_menus->show_about(facts);
  }

  void start_window_drag(int hit_code) override {
    const auto code = static_cast<HitCode>(hit_code);
    if (!m_window) return;
    GdkWindow* gdk_window = gtk_widget_get_window(m_window);
    GdkDisplay* display = gtk_widget_get_display(m_window);
    GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(display));
    if (!gdk_window || !pointer) return;
    GdkModifierType buttons{};
    gdk_window_get_device_position(gdk_window, pointer, nullptr, nullptr, &buttons);
    // A request that arrives after the button was released would start a move that follows
    // a released pointer until the next click.
    if (!(buttons & GDK_BUTTON1_MASK)) {
      m_dragging = false;
      return;
    }
    // A drag ends with the button's release, which the window manager may keep to itself.
    if (m_dragging) return;
    m_dragging = true;
    gint x = 0, y = 0;
    gdk_device_get_position(pointer, nullptr, &x, &y);
    GdkWindowEdge edge;
    if (code == HitCode::Caption) {
      // The move waits until the pointer leaves the drag threshold, as GTK's own title bars
      // do: a window manager's move grab taken at the press would swallow the release, and
      // with it the second click of a double click.
      m_move_from = {x, y};
      if (!m_move_watch) m_move_watch = g_timeout_add(10, &GtkNativeWindow::watch_move, this);
    } else if (edge_for_hit_code(code, edge)) {
      gtk_window_begin_resize_drag(GTK_WINDOW(m_window), edge, GDK_BUTTON_PRIMARY, x, y, gtk_get_current_event_time());
    } else {
      m_dragging = false;
    }
  }

  Result<PhysicalRect> area(WindowArea which) const override {
    GdkWindow* gdk_window = surface();
    if (!gdk_window) return make_error(kNoSurface);
    const int scale = gdk_window_get_scale_factor(gdk_window);
    GdkRectangle rect{};
    if (which == WindowArea::Outer) {
      gdk_window_get_frame_extents(gdk_window, &rect);
    } else {
      gdk_window_get_origin(gdk_window, &rect.x, &rect.y);
      rect.width = gdk_window_get_width(gdk_window);
      rect.height = gdk_window_get_height(gdk_window);
    }
    return physical(rect, scale);
  }
  Result<double> scale_factor() const override {
    if (!m_window) return make_error(kNoSurface);
    return static_cast<double>(gtk_widget_get_scale_factor(m_window));
  }
  Result<bool> flag(WindowFlag which) const override {
    if (!m_window) return make_error(kNoSurface);
    GtkWindow* window = GTK_WINDOW(m_window);
    GdkWindow* gdk_window = gtk_widget_get_window(m_window);
    const GdkWindowState state = gdk_window ? gdk_window_get_state(gdk_window) : GdkWindowState{};
    switch (which) {
      case WindowFlag::Fullscreen: return (state & GDK_WINDOW_STATE_FULLSCREEN) != 0;
      case WindowFlag::Minimized: return (state & GDK_WINDOW_STATE_ICONIFIED) != 0;
      case WindowFlag::Maximized: return gtk_window_is_maximized(window) != FALSE;
      case WindowFlag::Focused: return gtk_window_is_active(window) != FALSE;
      case WindowFlag::Decorated: return gtk_window_get_decorated(window) != FALSE;
      case WindowFlag::Resizable: return gtk_window_get_resizable(window) != FALSE;
      // GTK keeps no maximise or minimise switch of its own: the record's values stand.
      case WindowFlag::Maximizable: return m_maximizable;
      case WindowFlag::Minimizable: return m_minimizable;
      case WindowFlag::Closable: return gtk_window_get_deletable(window) != FALSE;
      case WindowFlag::Visible: return gtk_widget_get_visible(m_window) != FALSE;
      case WindowFlag::Enabled: return gtk_widget_get_sensitive(m_window) != FALSE;
      case WindowFlag::AlwaysOnTop: return (state & GDK_WINDOW_STATE_ABOVE) != 0;
    }
    return false;
  }
  std::string theme() const override {
    GtkSettings* settings = gtk_settings_get_default();
    if (!settings) return "light";
    gboolean prefer_dark = FALSE;
    gchar* name = nullptr;
    g_object_get(settings, "gtk-application-prefer-dark-theme", &prefer_dark, "gtk-theme-name", &name, nullptr);
    // Dark variants of a theme are named so ("Adwaita-dark").
    const bool dark = prefer_dark || (name && g_str_has_suffix(name, "-dark"));
    g_free(name);
    return dark ? "dark" : "light";
  }
  Result<std::vector<MonitorRecord>> monitors() const override {
    GdkDisplay* display = m_window ? gtk_widget_get_display(m_window) : gdk_display_get_default();
    if (!display) return make_error(kNoSurface);
    std::vector<MonitorRecord> records;
    for (int i = 0; i < gdk_display_get_n_monitors(display); ++i)
      records.push_back(monitor_record(gdk_display_get_monitor(display, i)));
    return records;
  }
  Result<std::optional<MonitorRecord>> current_monitor() const override {
    GdkWindow* gdk_window = surface();
    if (!gdk_window) return make_error(kNoSurface);
    GdkMonitor* monitor = gdk_display_get_monitor_at_window(gtk_widget_get_display(m_window), gdk_window);
    if (!monitor) return std::optional<MonitorRecord>();
    return std::optional<MonitorRecord>(monitor_record(monitor));
  }
  Result<CursorPosition> cursor_position() const override {
    if (!m_window) return make_error(kNoSurface);
    GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(gtk_widget_get_display(m_window)));
    if (!pointer) return make_error("there is no pointer device");
    double x = 0, y = 0;
    gdk_device_get_position_double(pointer, nullptr, &x, &y);
    const double scale = gtk_widget_get_scale_factor(m_window);
    return CursorPosition{x * scale, y * scale};
  }
  Result<PhysicalRect> webview_area() const override {
    if (!m_window || !m_view || !m_view->widget()) return make_error(kNoSurface);
    GtkWidget* view = m_view->widget();
    int x = 0, y = 0;
    gtk_widget_translate_coordinates(view, m_window, 0, 0, &x, &y);
    const GdkRectangle rect{x, y, gtk_widget_get_allocated_width(view), gtk_widget_get_allocated_height(view)};
    return physical(rect, gtk_widget_get_scale_factor(m_window));
  }
  void minimize() override {
    if (m_window) gtk_window_iconify(GTK_WINDOW(m_window));
  }
  void maximize() override {
    if (m_window) gtk_window_maximize(GTK_WINDOW(m_window));
  }
  void unmaximize() override {
    if (m_window) gtk_window_unmaximize(GTK_WINDOW(m_window));
  }
  void request_close() override {
    if (m_window && !on_delete(m_window, nullptr, this)) gtk_widget_destroy(m_window);
  }

 private:
  static constexpr const char* kNoSurface = "the window has no native surface";

  // The window's GDK surface, once it is realised.
  GdkWindow* surface() const { return m_window ? gtk_widget_get_window(m_window) : nullptr; }

  // Polls the pointer of a pending move: a release ends it, leaving the threshold starts
  // the window manager's move from the press point, so the window follows the whole way.
  static gboolean watch_move(gpointer self) {
    auto* w = static_cast<GtkNativeWindow*>(self);
    GdkWindow* gdk_window = w->surface();
    GdkDevice* pointer = gdk_window ? gdk_seat_get_pointer(gdk_display_get_default_seat(gtk_widget_get_display(w->m_window))) : nullptr;
    GdkModifierType buttons{};
    if (pointer) gdk_window_get_device_position(gdk_window, pointer, nullptr, nullptr, &buttons);
    if (!pointer || !(buttons & GDK_BUTTON1_MASK)) {
      w->m_dragging = false;
      w->m_move_watch = 0;
      return G_SOURCE_REMOVE;
    }
    gint x = 0, y = 0, threshold = 8;
    gdk_device_get_position(pointer, nullptr, &x, &y);
    g_object_get(gtk_widget_get_settings(w->m_window), "gtk-dnd-drag-threshold", &threshold, nullptr);
    if (std::abs(x - w->m_move_from.x) <= threshold && std::abs(y - w->m_move_from.y) <= threshold) return G_SOURCE_CONTINUE;
    w->m_move_watch = 0;
    gtk_window_begin_move_drag(GTK_WINDOW(w->m_window), GDK_BUTTON_PRIMARY, w->m_move_from.x, w->m_move_from.y,
                               GDK_CURRENT_TIME);
    return G_SOURCE_REMOVE;
  }

  static gboolean on_delete(GtkWidget*, GdkEvent*, gpointer self) {
    auto* w = static_cast<GtkNativeWindow*>(self);
    bool allow = true;
    w->m_guard([&] { allow = !w->m_callbacks.on_close_requested || w->m_callbacks.on_close_requested(); });
    return allow ? FALSE : TRUE;  // FALSE lets GTK destroy the window
  }
  // Runs before GTK destroys the children: the bands and the view go first.
  static void on_destroy(GtkWidget*, gpointer self) {
    auto* w = static_cast<GtkNativeWindow*>(self);
    g_signal_handlers_disconnect_by_data(w->m_window, w);
    if (w->m_move_watch) g_source_remove(w->m_move_watch);
    w->m_move_watch = 0;
    w->m_menus.reset();
    w->m_borders.reset();
    w->m_view.reset();
    w->m_window = nullptr;
    if (w->m_callbacks.on_destroyed) w->m_guard(w->m_callbacks.on_destroyed);
  }
  static gboolean on_map(GtkWidget* widget, GdkEvent*, gpointer self) {
    auto* w = static_cast<GtkNativeWindow*>(self);
    if (w->m_focus_when_mapped) {
      w->m_focus_when_mapped = false;
      gtk_window_present(GTK_WINDOW(widget));
    }
    return FALSE;
  }
  static gboolean on_release(GtkWidget*, GdkEventButton*, gpointer self) {
    static_cast<GtkNativeWindow*>(self)->m_dragging = false;
    return FALSE;
  }

  GtkWidget* m_window;
  GtkWidget* m_overlay;
  bool m_maximizable;
  bool m_minimizable;
  WindowCallbacks m_callbacks;
  Guard m_guard;
  std::unique_ptr<WebKitView> m_view;
  std::unique_ptr<ResizeBorders> m_borders;
  std::unique_ptr<MenuHost> m_menus;
  bool m_dragging = false;
  Point m_move_from;
  guint m_move_watch = 0;
  bool m_focus_when_mapped = false;
};

}  // namespace

Result<std::unique_ptr<NativeWindow>> make_gtk_window(const WindowSettings& settings,
                                                      const std::optional<IconImage>& icon, WindowCallbacks callbacks,
                                                      std::optional<WebViewOptions> webview, Guard guard) {
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  if (!window) return make_error("failed to create a GTK window");
  GtkWindow* gtk_window = GTK_WINDOW(window);
  gtk_window_set_title(gtk_window, settings.title.c_str());
  gtk_window_set_decorated(gtk_window, settings.decorations);
  gtk_window_set_resizable(gtk_window, settings.resizable);
  gtk_window_set_deletable(gtk_window, settings.closable);
  if (icon) set_icon(gtk_window, *icon);
  place(gtk_window, settings);

  // A vertical box: a menu bar, when one is set, above the overlay with the web view.
  GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  gtk_container_add(GTK_CONTAINER(window), box);
  GtkWidget* overlay = gtk_overlay_new();
  gtk_box_pack_end(GTK_BOX(box), overlay, TRUE, TRUE, 0);
  auto native = std::make_unique<GtkNativeWindow>(window, box, overlay, settings, std::move(callbacks), std::move(guard));
  if (webview)
    if (auto r = native->attach_webview(settings, std::move(*webview)); !r) return r.take_error();
  if (settings.maximized) gtk_window_maximize(gtk_window);
  if (settings.visible) native->show();
  if (settings.focus) native->focus();
  return std::unique_ptr<NativeWindow>(std::move(native));
}

}  // namespace harbor::platform::gtk
