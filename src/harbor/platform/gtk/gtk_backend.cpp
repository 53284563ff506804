// GTK 3 backend: the GTK main loop and top-level windows.
#include <gtk/gtk.h>

#include <cmath>

#include "harbor/platform/backend.h"

namespace harbor::platform {
namespace {

class GtkNativeWindow final : public NativeWindow {
 public:
  GtkNativeWindow(GtkWidget* window, WindowCallbacks callbacks, std::function<void(const std::function<void()>&)> guard)
      : m_window(window), m_callbacks(std::move(callbacks)), m_guard(std::move(guard)) {
    g_signal_connect(m_window, "delete-event", G_CALLBACK(on_delete), this);
    g_signal_connect(m_window, "destroy", G_CALLBACK(on_destroy), this);
  }
  ~GtkNativeWindow() override {
    if (m_window) gtk_widget_destroy(m_window);
  }

  void show() override { gtk_widget_show_all(m_window); }
  void hide() override { gtk_widget_hide(m_window); }
  void focus() override { gtk_window_present(GTK_WINDOW(m_window)); }
  void unminimize() override { gtk_window_deiconify(GTK_WINDOW(m_window)); }
  void destroy() override {
    if (m_window) gtk_widget_destroy(m_window);
  }
  WebView* webview() override { return nullptr; }
  std::string title() const override {
    const char* t = m_window ? gtk_window_get_title(GTK_WINDOW(m_window)) : nullptr;
    return t ? t : "";
  }

 private:
  static gboolean on_delete(GtkWidget*, GdkEvent*, gpointer self) {
    auto* w = static_cast<GtkNativeWindow*>(self);
    bool allow = true;
    w->m_guard([&] { allow = !w->m_callbacks.on_close_requested || w->m_callbacks.on_close_requested(); });
    return allow ? FALSE : TRUE;  // FALSE lets GTK destroy the window
  }
  static void on_destroy(GtkWidget*, gpointer self) {
    auto* w = static_cast<GtkNativeWindow*>(self);
    w->m_window = nullptr;
    if (w->m_callbacks.on_destroyed) w->m_guard(w->m_callbacks.on_destroyed);
  }

  GtkWidget* m_window;
  WindowCallbacks m_callbacks;
  std::function<void(const std::function<void()>&)> m_guard;
};

class GtkBackend final : public Backend {
 protected:
  int run_impl(std::function<void()> on_ready) override {
    m_on_ready = std::move(on_ready);
    g_idle_add_full(G_PRIORITY_HIGH_IDLE, &GtkBackend::ready, this, nullptr);
    m_loop = g_main_loop_new(nullptr, FALSE);
    g_main_loop_run(m_loop);
    g_main_loop_unref(m_loop);
    m_loop = nullptr;
    return m_exit_code;
  }

  void post_impl(std::function<void()> task) override {
    auto* boxed = new std::function<void()>(std::move(task));
    g_main_context_invoke_full(
        nullptr, G_PRIORITY_DEFAULT,
        [](gpointer data) -> gboolean {
          (*static_cast<std::function<void()>*>(data))();
          return G_SOURCE_REMOVE;
        },
        boxed, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
  }

  void quit_impl(int code) override {
    m_exit_code = code;
    if (m_loop) g_main_loop_quit(m_loop);
  }

  Result<std::unique_ptr<NativeWindow>> create_window_impl(const WindowSettings& settings,
                                                           const std::optional<IconImage>& icon,
                                                           WindowCallbacks callbacks, WebViewOptions webview) override {
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    if (!window) return make_error("failed to create a GTK window");
    gtk_window_set_title(GTK_WINDOW(window), settings.title.c_str());
    gtk_window_set_default_size(GTK_WINDOW(window), static_cast<gint>(std::lround(settings.width)),
                                static_cast<gint>(std::lround(settings.height)));
    gtk_window_set_decorated(GTK_WINDOW(window), settings.decorations);
    gtk_window_set_resizable(GTK_WINDOW(window), settings.resizable);
    if (icon) set_icon(window, *icon);
    auto native = std::make_unique<GtkNativeWindow>(window, std::move(callbacks),
                                                    [this](const std::function<void()>& h) { guarded(h); });
    if (settings.visible) native->show();
    if (settings.focus) native->focus();
    return std::unique_ptr<NativeWindow>(std::move(native));
  }

 private:
  static gboolean ready(gpointer self) {
    auto* b = static_cast<GtkBackend*>(self);
    b->m_on_ready();
    return G_SOURCE_REMOVE;
  }

  static void set_icon(GtkWidget* window, const IconImage& icon) {
    GBytes* bytes = g_bytes_new(icon.rgba.data(), icon.rgba.size());
    GdkPixbuf* pixbuf = gdk_pixbuf_new_from_bytes(bytes, GDK_COLORSPACE_RGB, TRUE, 8, static_cast<int>(icon.width),
                                                  static_cast<int>(icon.height), static_cast<int>(icon.width * 4));
    gtk_window_set_icon(GTK_WINDOW(window), pixbuf);
    g_object_unref(pixbuf);
    g_bytes_unref(bytes);
  }

  std::function<void()> m_on_ready;
  GMainLoop* m_loop = nullptr;
  int m_exit_code = 0;
};

}  // namespace

Result<std::unique_ptr<Backend>> make_backend() {
  if (!gtk_init_check(nullptr, nullptr)) return make_error("failed to initialize GTK: no display could be opened");
  return std::unique_ptr<Backend>(std::make_unique<GtkBackend>());
}

}  // namespace harbor::platform
