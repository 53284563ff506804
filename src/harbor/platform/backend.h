// The seam between the framework and one window system. The rest of harbor includes only
// this header (and os.h); gtk/ and win32/ implement it, and test_double/ stands in for tests.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "harbor/platform/menu.h"
#include "harbor/platform/single_instance.h"
#include "harbor/platform/webview.h"
#include "harbor/platform/window_ops.h"
#include "harbor/shared/fatal.h"
#include "harbor/shared/icon_image.h"
#include "harbor/shared/window_settings.h"
#include "harbor/support/result.h"

namespace harbor::platform {

/// What the framework is told about one native window.
struct WindowCallbacks {
  /// A close was requested by the user or the system. Return true to let it close.
  std::function<bool()> on_close_requested;
  /// The native window is gone.
  std::function<void()> on_destroyed;
};

/// One top-level window of the backend; the window commands' operations are WindowOps'.
class NativeWindow : public WindowOps {
 public:
  virtual ~NativeWindow() = default;
  virtual void show() = 0;
  virtual void hide() = 0;
  virtual void focus() = 0;
  virtual void unminimize() = 0;
  /// Starts the system's move (hit code 2, HTCAPTION) or edge resize (10 to 17) from the
  /// pointer's position; nothing while a drag started this way still runs.
  virtual void start_window_drag(int hit_code) { (void)hit_code; }
  /// Destroys the window now; on_destroyed follows.
  virtual void destroy() = 0;
  virtual std::string title() const = 0;
  /// The window's web view, or nullptr for a window without one.
  virtual WebView* webview() = 0;

  // --- Menus (platform/menu.h); event-loop thread. A window without menus refuses them.
  /// Shows `bar` as the window's menu bar in place of any earlier one; nothing removes it.
  virtual Result<void> set_menu(const std::optional<std::vector<MenuNode>>& bar, MenuActivated on_activate) {
    (void)bar, (void)on_activate;
    return make_error("this window has no menu bar");
  }
  /// Shows `items` as a pop-up menu at `at`, or at the pointer without one.
  virtual Result<void> popup_menu(const std::vector<MenuNode>& items, std::optional<MenuPosition> at,
                                  MenuActivated on_activate) {
    (void)items, (void)at, (void)on_activate;
    return make_error("this window has no pop-up menus");
  }
  /// Runs a predefined item's action on this window and its web view.
  virtual void run_menu_action(MenuAction action) { (void)action; }
  /// Shows the application's facts in the system's About form.
  virtual void show_about(const AboutFacts& facts) { (void)facts; }
};

class Backend {
 public:
  virtual ~Backend() = default;

  /// Runs the event loop on the calling thread. `on_ready` runs once when the loop is ready.
  /// Returns the exit code asked for with quit(). A fatal stop raised inside a handler ends
  /// the loop after that handler and is raised again here.
  int run(std::function<void()> on_ready);

  /// Queues a task for the event-loop thread. Safe from any thread.
  void post(std::function<void()> task) { post_impl([this, task = std::move(task)] { guarded(task); }); }

  /// Ends the event loop with `code`.
  void quit(int code) { quit_impl(code); }

  /// True while run() is inside its event loop.
  bool running() const { return m_running; }

  /// Claims this user's single instance; the test double stands in with a claim of its own.
  virtual std::unique_ptr<SingleInstanceClaim> claim_single_instance(const SingleInstanceNames& names) {
    return claim_os_single_instance(names);
  }

  /// Creates a top-level window holding a web view made with `webview` (the test double
  /// and windows of backends without an engine hold none).
  Result<std::unique_ptr<NativeWindow>> create_window(const WindowSettings& settings,
                                                      const std::optional<IconImage>& icon, WindowCallbacks callbacks, WebViewOptions webview) {
    return create_window_impl(settings, icon, std::move(callbacks), std::move(webview));
  }

 protected:
  /// Runs one handler, keeping a fatal stop for run() to raise again.
  void guarded(const std::function<void()>& handler);

  virtual int run_impl(std::function<void()> on_ready) = 0;
  virtual void post_impl(std::function<void()> task) = 0;
  virtual void quit_impl(int code) = 0;
  virtual Result<std::unique_ptr<NativeWindow>> create_window_impl(const WindowSettings& settings,
                                                                   const std::optional<IconImage>& icon,
                                                                   WindowCallbacks callbacks, WebViewOptions webview) = 0;

 private:
  std::optional<FatalStop> m_pending_stop;
  std::atomic<bool> m_running{false};
};

/// The backend of this build: GTK on Linux, Win32 on Windows.
Result<std::unique_ptr<Backend>> make_backend();

}  // namespace harbor::platform
