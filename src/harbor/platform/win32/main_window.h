// The framework's top-level Win32 window: frameless placement and styles, the client area
// and hit test of a window without decorations, the minimum size and the drag of a window
// without a caption.
#pragma once

#include <windows.h>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "harbor/platform/backend.h"
#include "harbor/platform/frameless.h"
#include "harbor/platform/win32/win32_menu.h"

namespace harbor::platform::win32 {

inline constexpr wchar_t kMainWindowClass[] = L"harbor-window";

/// Where and how large a new window is, in physical pixels, and its styles.
struct MainWindowPlacement {
  Rect bounds;
  DWORD style = 0;
  UINT dpi = 96;
};

/// The placement of a window record on the primary monitor: the logical size at the
/// monitor's scale (800 x 600 without a size), centred in its work area.
MainWindowPlacement main_window_placement(const WindowSettings& settings);

/// The styles of a window record: WS_CAPTION, WS_SYSMENU and WS_CLIPSIBLINGS always, then
/// WS_MINIMIZEBOX, WS_MAXIMIZEBOX, WS_SIZEBOX and WS_VISIBLE as the record says.
DWORD main_window_style(const WindowSettings& settings);

/// Runs a window callback so that a fatal stop inside it reaches the event loop.
using CallbackGuard = std::function<void(const std::function<void()>&)>;

class MainWindow final : public NativeWindow {
 public:
  /// Creates the top-level window (hidden until the caller shows it) and sets the icon.
  static Result<std::unique_ptr<MainWindow>> create(const WindowSettings& settings, const std::optional<IconImage>& icon,
                                                    WindowCallbacks callbacks, CallbackGuard guard);
  ~MainWindow() override;

  void show() override;
  void hide() override;
  void focus() override;
  void unminimize() override;
  void destroy() override;
  std::string title() const override;
  WebView* webview() override { return nullptr; }
  void start_window_drag(int hit_code) override;

  Result<PhysicalRect> area(WindowArea which) const override;
  Result<double> scale_factor() const override;
  Result<bool> flag(WindowFlag which) const override;
  std::string theme() const override;
  Result<std::vector<MonitorRecord>> monitors() const override;
  Result<std::optional<MonitorRecord>> current_monitor() const override;
  Result<CursorPosition> cursor_position() const override;
  Result<PhysicalRect> webview_area() const override;
  void minimize() override;
  void maximize() override;
  void unmaximize() override;
  void request_close() override;
  // --- Menus: an HMENU on this window (win32_menu.h).
  Result<void> set_menu(const std::optional<std::vector<MenuNode>>& bar, MenuActivated on_activate) override;
  Result<void> popup_menu(const std::vector<MenuNode>& items, std::optional<MenuPosition> at,
                          MenuActivated on_activate) override;
  void run_menu_action(MenuAction action) override;
  void show_about(const AboutFacts& facts) override;
  /// The window's menus (its bar's accelerator table among them).
  const MenuHost* menus() const { return m_menus.get(); }

  HWND hwnd() const { return m_hwnd; }
  /// The window's web-view host child, once there is one; it follows the client size.
  void set_content(HWND child) { m_content = child; }

 private:
  MainWindow(const WindowSettings& settings, WindowCallbacks callbacks, CallbackGuard guard);
  static LRESULT CALLBACK window_procedure(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
  LRESULT handle(UINT msg, WPARAM wp, LPARAM lp);

  HWND m_hwnd = nullptr;
  HWND m_content = nullptr;
  HICON m_icon = nullptr;
  bool m_decorations;
  bool m_resizable;
  bool m_closable;
  bool m_shadow;
  double m_min_width;
  double m_min_height;
  WindowCallbacks m_callbacks;
  CallbackGuard m_guard;
  std::mutex m_state_lock;  // the drag-running mark
  bool m_drag_running = false;
  std::unique_ptr<MenuHost> m_menus;
};

/// The record of one monitor: its device name, rectangles and scale (its DPI over 96).
MonitorRecord monitor_record(HMONITOR monitor);

/// Every monitor of the desktop, in the system's order.
std::vector<MonitorRecord> desktop_monitors();

/// The "light" or "dark" choice of the user's apps setting (AppsUseLightTheme).
std::string apps_theme();

/// An HICON made from RGBA pixels (nullptr on failure).
HICON icon_from_image(const IconImage& icon);

}  // namespace harbor::platform::win32
