// GTK 3 backend: the GTK main loop; windows and web views live in gtk_window.cpp and
// webkit_view.cpp.
#include <gtk/gtk.h>

#include <memory>

#include "harbor/platform/backend.h"
#include "harbor/platform/gtk/gtk_window.h"

namespace harbor::platform {
namespace {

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
    // Always queued, also from the loop's own thread: callers rely on the task running
    // after the current handler has returned. The queue is GLib's, shared by every loop of
    // the process, so a task left over when this backend is gone must not run in a later
    // loop (it holds this backend).
    auto* boxed = new PostedTask{m_alive, std::move(task)};
    g_idle_add_full(
        G_PRIORITY_DEFAULT,
        [](gpointer data) -> gboolean {
          auto* posted = static_cast<PostedTask*>(data);
          if (posted->backend.lock()) posted->task();
          return G_SOURCE_REMOVE;
        },
        boxed, [](gpointer data) { delete static_cast<PostedTask*>(data); });
  }

  void quit_impl(int code) override {
    m_exit_code = code;
    if (m_loop) g_main_loop_quit(m_loop);
  }

  Result<std::unique_ptr<NativeWindow>> create_window_impl(const WindowSettings& settings,
                                                           const std::optional<IconImage>& icon,
                                                           WindowCallbacks callbacks, WebViewOptions webview) override {
    // Every GTK window hosts a web view: the engine is always present on Linux.
    return gtk::make_gtk_window(settings, icon, std::move(callbacks), std::move(webview),
                                [this](const std::function<void()>& h) { guarded(h); });
  }

 private:
  static gboolean ready(gpointer self) {
    auto* b = static_cast<GtkBackend*>(self);
    b->m_on_ready();
    return G_SOURCE_REMOVE;
  }

  struct PostedTask {
    std::weak_ptr<const bool> backend;
    std::function<void()> task;
  };

  std::function<void()> m_on_ready;
  std::shared_ptr<const bool> m_alive = std::make_shared<const bool>(true);
  GMainLoop* m_loop = nullptr;
  int m_exit_code = 0;
};

}  // namespace

Result<std::unique_ptr<Backend>> make_backend() {
  if (!gtk_init_check(nullptr, nullptr)) return make_error("failed to initialize GTK: no display could be opened");
  return std::unique_ptr<Backend>(std::make_unique<GtkBackend>());
}

}  // namespace harbor::platform
