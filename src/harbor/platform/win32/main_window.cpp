/*
 * Creates and runs the application's top-level window. Placement is worked out from the settings
 * in physical pixels, the window is created hidden, and its messages reach the object through a
 * pointer kept in GWLP_USERDATA. The menu host, once it exists, is offered a message first; the
 * rest covers frameless layout, resizing, DPI changes and closing. m_hwnd ties the object to the
 * native window from WM_NCCREATE to WM_NCDESTROY, and a locked flag links a requested drag to the
 * end of the system's move loop.
 */
#include "harbor/platform/win32/main_window.h"

#include <windowsx.h>

#include <algorithm>

#include "harbor/platform/win32/dpi.h"
#include "harbor/platform/win32/foreground.h"
#include "harbor/platform/win32/wide.h"

namespace harbor::platform::win32 {
namespace {

Rect to_rect(const RECT& r) { return Rect{r.left, r.top, r.right, r.bottom}; }
RECT to_native(const Rect& r) { return RECT{r.left, r.top, r.right, r.bottom}; }

// The size is held at 0 or more because a negative difference would wrap to a huge unsigned
// number.
PhysicalRect physical_rect(const RECT& r) {
  return PhysicalRect{{r.left, r.top},
                      {static_cast<std::uint32_t>(std::max<LONG>(0, r.right - r.left)),
                       static_cast<std::uint32_t>(std::max<LONG>(0, r.bottom - r.top))}};
}

Rect work_area_of(HWND hwnd) {
  MONITORINFO info{};
  info.cbSize = sizeof info;
  // MONITOR_DEFAULTTONEAREST gives a monitor even for a window that lies outside all of them.
  GetMonitorInfoW(MonitorFromWindow(hwnd, MONITOR_DEFAULTTONEAREST), &info);
  return to_rect(info.rcWork);
}

}  // namespace

DWORD main_window_style(const WindowSettings& settings) {
  // The caption style stays set without decorations too; the frame is then taken away in
  // WM_NCCALCSIZE, not by the style.
  DWORD style = WS_CAPTION | WS_SYSMENU | WS_CLIPSIBLINGS;
  if (settings.minimizable) style |= WS_MINIMIZEBOX;
  if (settings.maximizable) style |= WS_MAXIMIZEBOX;
  if (settings.resizable) style |= WS_SIZEBOX;
  if (settings.visible) style |= WS_VISIBLE;
  return style;
}

MainWindowPlacement main_window_placement(const WindowSettings& settings) {
  HMONITOR monitor = primary_monitor();
  MainWindowPlacement placement;
  placement.dpi = dpi_for_monitor(monitor);
  placement.style = main_window_style(settings);
  // 96 DPI is scale 1.0, so a monitor at 144 DPI gives 1.5.
  const double scale = placement.dpi / 96.0;
  const Size inner{static_cast<int>(to_physical(settings.width, scale)), static_cast<int>(to_physical(settings.height, scale))};
  // Without decorations the outer size is the inner size; with them the frame is added.
  RECT outer{0, 0, inner.width, inner.height};
  if (settings.decorations) AdjustWindowRectEx(&outer, placement.style, FALSE, 0);
  // AdjustWindowRectEx moves left and top below zero, so the size must be a difference: edges at
  // -8 and 808 make a width of 816.
  const Size outer_size{outer.right - outer.left, outer.bottom - outer.top};

  MONITORINFO info{};
  info.cbSize = sizeof info;
  GetMonitorInfoW(monitor, &info);
  const Rect work = to_rect(info.rcWork);
  // Centring wins over a given position, and a position counts only when both x and y are set.
  // Otherwise the window starts at the work area's top left corner.
  Point origin{work.left, work.top};
  if (settings.center) origin = center_in_work_area(work, outer_size);
  else if (settings.x && settings.y)
    origin = Point{static_cast<int>(to_physical(*settings.x, scale)), static_cast<int>(to_physical(*settings.y, scale))};
  // The first placement lies inside the work area, so every edge can be reached: the size
  // is cut first (not below the minimum), then the position.
  RECT minimum{0, 0, static_cast<LONG>(to_physical(settings.min_width.value_or(0), scale)),
               static_cast<LONG>(to_physical(settings.min_height.value_or(0), scale))};
  // The minimum gets the same frame as the wanted size, so both are outer sizes when they are
  // fitted.
  if (settings.decorations) AdjustWindowRectEx(&minimum, placement.style, FALSE, 0);
  placement.bounds = fit_in_work_area(work, origin, outer_size,
                                      Size{minimum.right - minimum.left, minimum.bottom - minimum.top});
  return placement;
}

// Only stores what later messages need. The native window is made in create, which can report a
// failure.
MainWindow::MainWindow(const WindowSettings& settings, WindowCallbacks callbacks, CallbackGuard guard)
    : m_decorations(settings.decorations),
      m_resizable(settings.resizable),
      m_closable(settings.closable),
      m_shadow(settings.shadow),
      m_min_width(settings.min_width.value_or(0.0)),
      m_min_height(settings.min_height.value_or(0.0)),
      m_callbacks(std::move(callbacks)),
      m_guard(std::move(guard)) {}

Result<std::unique_ptr<MainWindow>> MainWindow::create(const WindowSettings& settings, const std::optional<IconImage>& icon,
                                                       WindowCallbacks callbacks, CallbackGuard guard) {
  HINSTANCE instance = GetModuleHandleW(nullptr);
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = &MainWindow::window_procedure;
  wc.hInstance = instance;
  wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
  wc.lpszClassName = kMainWindowClass;
  if (!RegisterClassExW(&wc) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS)
    return make_error("failed to register the window class: " + system_error_text(GetLastError()));

  // This address is handed to CreateWindowExW and stored by the window procedure, so the object
  // must not move while the window exists; the unique_ptr keeps it in place.
  std::unique_ptr<MainWindow> window(new MainWindow(settings, std::move(callbacks), std::move(guard)));
  const MainWindowPlacement placement = main_window_placement(settings);
  // Created hidden, so the frameless client area applies before the first paint.
  HWND hwnd = CreateWindowExW(0, kMainWindowClass, widen(settings.title).c_str(), placement.style & ~WS_VISIBLE,
                              placement.bounds.left, placement.bounds.top, placement.bounds.width(),
                              placement.bounds.height(), nullptr, nullptr, instance, window.get());
  if (!hwnd) return make_error("failed to create the window: " + system_error_text(GetLastError()));
  // The menu host needs the finished handle, so messages sent during creation reach handle() while
  // m_menus is still null.
  window->m_menus = std::make_unique<MenuHost>(hwnd, window->m_guard);
  // Recompute the client area now that the window procedure knows the window.
  SetWindowPos(hwnd, nullptr, 0, 0, 0, 0, SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);

  // The default icon becomes the small window icon only.
  if (icon) {
    window->m_icon = icon_from_image(*icon);
    // WM_SETICON does not pass ownership to the window, so m_icon is kept and destroyed in the
    // destructor.
    if (window->m_icon) SendMessageW(hwnd, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(window->m_icon));
  }
  return window;
}

MainWindow::~MainWindow() {
  if (m_hwnd) {
    // With the pointer cleared, the messages DestroyWindow sends go to the default procedure.
    // Neither handle() nor on_destroyed runs on an object that is being destroyed.
    SetWindowLongPtrW(m_hwnd, GWLP_USERDATA, 0);
    DestroyWindow(m_hwnd);
  }
  if (m_icon) DestroyIcon(m_icon);
}

void MainWindow::show() { ShowWindow(m_hwnd, SW_SHOW); }
void MainWindow::hide() { ShowWindow(m_hwnd, SW_HIDE); }
void MainWindow::focus() {
  // Only a shown, restored window that is not already in front is brought forward.
  if (!IsWindowVisible(m_hwnd) || IsIconic(m_hwnd) || GetForegroundWindow() == m_hwnd) return;
  force_foreground_window(m_hwnd);
}
void MainWindow::unminimize() {
  if (IsIconic(m_hwnd)) ShowWindow(m_hwnd, SW_RESTORE);
}
void MainWindow::destroy() {
  // WM_NCDESTROY sets m_hwnd to null during this call, so a second call does nothing.
  if (m_hwnd) DestroyWindow(m_hwnd);
}
std::string MainWindow::title() const {
  const int length = GetWindowTextLengthW(m_hwnd);
  // The extra character is room for the terminating NUL, which is cut off again below.
  std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
  GetWindowTextW(m_hwnd, text.data(), length + 1);
  text.resize(static_cast<std::size_t>(length));
  return narrow(text);
}

void MainWindow::start_window_drag(int hit_code) {
  // A request that arrives after the button was released would start a move that follows
  // a released pointer until the next click.
  const int primary_button = GetSystemMetrics(SM_SWAPBUTTON) ? VK_RBUTTON : VK_LBUTTON;
  // GetAsyncKeyState reads the physical buttons, hence the mapping for swapped ones above. Bit
  // 0x8000 is set while the button is down.
  if (!(GetAsyncKeyState(primary_button) & 0x8000)) return;
  {
    // One drag at a time: the flag stays set until WM_EXITSIZEMOVE clears it, and requests
    // arriving meanwhile are dropped.
    std::lock_guard lock(m_state_lock);
    if (m_drag_running) return;
    m_drag_running = true;
  }
  POINT cursor{};
  GetCursorPos(&cursor);
  // A window of this thread that still held the capture would keep the mouse from the system's
  // move loop.
  ReleaseCapture();
  // Posted, so this call returns before the modal loop starts. The hit code picks the action:
  // HTCAPTION moves the window, HTLEFT resizes it from the left edge.
  PostMessageW(m_hwnd, WM_NCLBUTTONDOWN, static_cast<WPARAM>(hit_code),
               static_cast<LPARAM>(pack_point(Point{cursor.x, cursor.y})));
}

Result<PhysicalRect> MainWindow::area(WindowArea which) const {
  RECT rect{};
  if (which == WindowArea::Outer) {
    if (!GetWindowRect(m_hwnd, &rect)) return make_error(system_error_text(GetLastError()));
  } else {
    if (!GetClientRect(m_hwnd, &rect)) return make_error(system_error_text(GetLastError()));
    // A client rectangle starts at (0, 0). Both corners are mapped to the screen, so inner and
    // outer areas share one coordinate system.
    MapWindowPoints(m_hwnd, nullptr, reinterpret_cast<POINT*>(&rect), 2);
  }
  return physical_rect(rect);
}

Result<double> MainWindow::scale_factor() const { return dpi_for_window(m_hwnd) / 96.0; }

Result<bool> MainWindow::flag(WindowFlag which) const {
  // Checked first because the style queries answer 0 for a dead handle, which would pass for a set
  // of flags that are off.
  if (!IsWindow(m_hwnd)) return make_error(system_error_text(ERROR_INVALID_WINDOW_HANDLE));
  const auto style = static_cast<DWORD>(GetWindowLongPtrW(m_hwnd, GWL_STYLE));
  const auto ex_style = static_cast<DWORD>(GetWindowLongPtrW(m_hwnd, GWL_EXSTYLE));
  switch (which) {
    // This window never goes fullscreen: no granted command asks for it.
    case WindowFlag::Fullscreen: return false;
    case WindowFlag::Minimized: return IsIconic(m_hwnd) != FALSE;
    case WindowFlag::Maximized: return IsZoomed(m_hwnd) != FALSE;
    case WindowFlag::Focused: return GetForegroundWindow() == m_hwnd;
    // Answered from the creation settings, as is Closable: the native style has its caption and
    // system menu whatever the settings say.
    case WindowFlag::Decorated: return m_decorations;
    case WindowFlag::Resizable: return (style & WS_SIZEBOX) != 0;
    case WindowFlag::Maximizable: return (style & WS_MAXIMIZEBOX) != 0;
    case WindowFlag::Minimizable: return (style & WS_MINIMIZEBOX) != 0;
    case WindowFlag::Closable: return m_closable;
    case WindowFlag::Visible: return IsWindowVisible(m_hwnd) != FALSE;
    case WindowFlag::Enabled: return IsWindowEnabled(m_hwnd) != FALSE;
    case WindowFlag::AlwaysOnTop: return (ex_style & WS_EX_TOPMOST) != 0;
  }
  return false;
}

std::string MainWindow::theme() const { return apps_theme(); }

Result<std::vector<MonitorRecord>> MainWindow::monitors() const { return desktop_monitors(); }

Result<std::optional<MonitorRecord>> MainWindow::current_monitor() const {
  HMONITOR monitor = MonitorFromWindow(m_hwnd, MONITOR_DEFAULTTONULL);
  // A window outside all monitors gives an empty value, not an error.
  if (!monitor) return std::optional<MonitorRecord>();
  return std::optional<MonitorRecord>(monitor_record(monitor));
}

Result<CursorPosition> MainWindow::cursor_position() const {
  POINT point{};
  if (!GetCursorPos(&point)) return make_error(system_error_text(GetLastError()));
  return CursorPosition{static_cast<double>(point.x), static_cast<double>(point.y)};
}

// The web-view host child fills the client area; before it exists, the client area stands.
Result<PhysicalRect> MainWindow::webview_area() const {
  HWND view = m_content && IsWindow(m_content) ? m_content : m_hwnd;
  RECT rect{};
  if (!GetClientRect(view, &rect)) return make_error(system_error_text(GetLastError()));
  // The child's rectangle is moved into this window's client coordinates, so the answer is
  // relative to the window, whereas area() answers in screen coordinates.
  if (view != m_hwnd) MapWindowPoints(view, m_hwnd, reinterpret_cast<POINT*>(&rect), 2);
  return physical_rect(rect);
}

void MainWindow::minimize() { ShowWindow(m_hwnd, SW_MINIMIZE); }
void MainWindow::maximize() { ShowWindow(m_hwnd, SW_MAXIMIZE); }
void MainWindow::unmaximize() { ShowWindow(m_hwnd, SW_RESTORE); }
// Goes through WM_CLOSE, so on_close_requested can still refuse; destroy() does not ask.
void MainWindow::request_close() { PostMessageW(m_hwnd, WM_CLOSE, 0, 0); }

MonitorRecord monitor_record(HMONITOR monitor) {
  MONITORINFOEXW info{};
  // The size of the longer structure is what tells the system to fill in szDevice as well.
  info.cbSize = sizeof info;
  MonitorRecord record;
  // A monitor that can no longer be queried yields a default record, so the caller gets no error.
  if (!GetMonitorInfoW(monitor, &info)) return record;
  record.name = narrow(info.szDevice);
  record.bounds = physical_rect(info.rcMonitor);
  record.work_area = physical_rect(info.rcWork);
  record.scale_factor = dpi_for_monitor(monitor) / 96.0;
  return record;
}

std::vector<MonitorRecord> desktop_monitors() {
  std::vector<MonitorRecord> records;
  EnumDisplayMonitors(
      nullptr, nullptr,
      [](HMONITOR monitor, HDC, LPRECT, LPARAM data) -> BOOL {
        // The lambda captures nothing, as a system callback must be a plain function, so the
        // vector travels in the LPARAM. It outlives its use because the enumeration ends before
        // the call returns.
        reinterpret_cast<std::vector<MonitorRecord>*>(data)->push_back(monitor_record(monitor));
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&records));
  return records;
}

std::string apps_theme() {
  DWORD light = 1;
  DWORD size = sizeof light;
  // Absent (older systems, a fresh profile) means light.
  RegGetValueW(HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize",
               L"AppsUseLightTheme", RRF_RT_REG_DWORD, nullptr, &light, &size);
  return light == 0 ? "dark" : "light";
}

LRESULT CALLBACK MainWindow::window_procedure(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_NCCREATE) {
    auto* create = reinterpret_cast<CREATESTRUCTW*>(lp);
    auto* self = static_cast<MainWindow*>(create->lpCreateParams);
    // Set here and not after CreateWindowExW, because the messages sent during creation already
    // need the handle in handle().
    self->m_hwnd = hwnd;
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
  }
  auto* self = reinterpret_cast<MainWindow*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  // There is no object before WM_NCCREATE (WM_GETMINMAXINFO can come earlier), after WM_NCDESTROY,
  // or while the destructor destroys the window.
  if (!self) return DefWindowProcW(hwnd, msg, wp, lp);
  return self->handle(msg, wp, lp);
}

Result<void> MainWindow::set_menu(const std::optional<std::vector<MenuNode>>& bar, MenuActivated on_activate) {
  // The menu host lives from create() to WM_DESTROY; outside that span there is no window to carry
  // a menu.
  if (!m_menus) return make_error("window not found");
  return m_menus->set_menu(bar, std::move(on_activate));
}
Result<void> MainWindow::popup_menu(const std::vector<MenuNode>& items, std::optional<MenuPosition> at,
                                    MenuActivated on_activate) {
  if (!m_menus) return make_error("window not found");
  return m_menus->popup(items, at, std::move(on_activate));
}
void MainWindow::run_menu_action(MenuAction action) {
  if (m_menus) m_menus->run_action(action);
}
void MainWindow::show_about(const AboutFacts& facts) {
  if (m_menus) m_menus->show_about(facts);
}

LRESULT MainWindow::handle(UINT msg, WPARAM wp, LPARAM lp) {
  // A message the menu host takes goes no further, so the cases below do not see it.
  if (m_menus && m_menus->handle(msg, wp, lp)) return 0;
  switch (msg) {
    case WM_NCCALCSIZE: {
      if (m_decorations) break;
      // frameless_client_area: the whole window, the work area when maximised, the shadow
      // insets. The first rectangle is the window's either way (NCCALCSIZE_PARAMS or RECT).
      RECT* proposed = wp ? &reinterpret_cast<NCCALCSIZE_PARAMS*>(lp)->rgrc[0] : reinterpret_cast<RECT*>(lp);
      const UINT dpi = dpi_for_window(m_hwnd);
      ClientAreaInput input;
      input.proposed = to_rect(*proposed);
      input.maximised = IsZoomed(m_hwnd) != FALSE;
      input.work_area = input.maximised ? work_area_of(m_hwnd) : Rect{};
      input.shadow = m_shadow;
      // Together these two metrics make the whole resize border at the window's DPI, for example 4
      // + 4 = 8 pixels at 96 DPI.
      input.frame_thickness = system_metric_for_dpi(SM_CXFRAME, dpi) + system_metric_for_dpi(SM_CXPADDEDBORDER, dpi);
      input.top_inset = frameless_top_inset(windows_build_number(), dpi);
      *proposed = to_native(frameless_client_area(input));
      // Returning here keeps the rectangle just written; DefWindowProcW would cut the standard
      // frame out of it.
      return 0;
    }
    case WM_NCHITTEST: {
      // A decorated window has the system's frame to answer for its edges, and a window of fixed
      // size has no edges to drag.
      if (m_decorations || !m_resizable) break;
      // The message carries screen coordinates, negative on a monitor left of or above the primary
      // one, so they are read as signed values.
      POINT point{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
      ScreenToClient(m_hwnd, &point);
      RECT client{};
      GetClientRect(m_hwnd, &client);
      const UINT dpi = dpi_for_window(m_hwnd);
      const Size band{system_metric_for_dpi(SM_CXFRAME, dpi), system_metric_for_dpi(SM_CYFRAME, dpi)};
      if (auto code = frameless_hit_test(Point{point.x, point.y}, Size{client.right, client.bottom}, band, m_shadow))
        return static_cast<LRESULT>(*code);
      break;
    }
    case WM_GETMINMAXINFO: {
      // The minimum inner size at the window's DPI; without decorations outer equals inner.
      auto* info = reinterpret_cast<MINMAXINFO*>(lp);
      const double scale = dpi_for_window(m_hwnd) / 96.0;
      // A minimum of 0 means none is set and leaves the system's own limit in place. The scale is
      // read for each message, so the limit follows the window to a monitor with another DPI.
      if (m_min_width > 0) info->ptMinTrackSize.x = static_cast<LONG>(to_physical(m_min_width, scale));
      if (m_min_height > 0) info->ptMinTrackSize.y = static_cast<LONG>(to_physical(m_min_height, scale));
      return 0;
    }
    case WM_DPICHANGED: {
      const auto* suggested = reinterpret_cast<const RECT*>(lp);
      // The system's suggested rectangle is taken as it is. Another size or place could put the
      // window back on the old monitor and set off the next DPI change.
      SetWindowPos(m_hwnd, nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
                   suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
      return 0;
    }
    case WM_SIZE:
      if (m_content && IsWindow(m_content)) {
        RECT client{};
        GetClientRect(m_hwnd, &client);
        // The client rectangle starts at (0, 0), so right and bottom are its width and height; the
        // child keeps its position.
        SetWindowPos(m_content, nullptr, 0, 0, client.right, client.bottom, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
      }
      break;
    case WM_EXITSIZEMOVE: {
      bool was_running = false;
      {
        std::lock_guard lock(m_state_lock);
        // Read and cleared under one lock, which lets the next drag start. After a move or resize
        // that start_window_drag did not begin, the flag is false and no release is posted.
        was_running = m_drag_running;
        m_drag_running = false;
      }
      // The system's loop consumed the button's release.
      if (was_running) PostMessageW(m_hwnd, WM_LBUTTONUP, 0, 0);
      break;
    }
    case WM_CLOSE: {
      bool allow = true;
      // Without a callback the window closes. `allow` also stays true if the guard returns before
      // the callback has given an answer.
      m_guard([&] { allow = !m_callbacks.on_close_requested || m_callbacks.on_close_requested(); });
      if (allow) DestroyWindow(m_hwnd);
      return 0;
    }
    case WM_DESTROY:
      // Taken off before the system destroys the window's menu with it.
      m_menus.reset();
      break;
    case WM_NCDESTROY: {
      // m_hwnd is cleared before on_destroyed runs, so code called from there finds no window to
      // act on. The local copy serves the remaining calls for this last message.
      HWND hwnd = m_hwnd;
      m_hwnd = nullptr;
      SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
      if (m_callbacks.on_destroyed) m_guard(m_callbacks.on_destroyed);
      return DefWindowProcW(hwnd, msg, wp, lp);
    }
    default:
      break;
  }
  return DefWindowProcW(m_hwnd, msg, wp, lp);
}

HICON icon_from_image(const IconImage& icon) {
  // An empty image or a buffer shorter than the copy below needs is refused: 32 x 32 takes 4096
  // bytes. The product is formed in size_t, not in 32 bits.
  if (icon.width == 0 || icon.height == 0 || icon.rgba.size() < std::size_t{icon.width} * icon.height * 4) return nullptr;
  BITMAPV5HEADER header{};
  header.bV5Size = sizeof header;
  header.bV5Width = static_cast<LONG>(icon.width);
  // A negative height makes the rows run top to bottom, as they do in IconImage.
  header.bV5Height = -static_cast<LONG>(icon.height);
  header.bV5Planes = 1;
  header.bV5BitCount = 32;
  header.bV5Compression = BI_BITFIELDS;
  // Stored little-endian, these masks put blue in the first byte and alpha in the last, hence the
  // swap in the copy loop.
  header.bV5RedMask = 0x00FF0000;
  header.bV5GreenMask = 0x0000FF00;
  header.bV5BlueMask = 0x000000FF;
  header.bV5AlphaMask = 0xFF000000;
  void* bits = nullptr;
  HDC dc = GetDC(nullptr);
  HBITMAP color = CreateDIBSection(dc, reinterpret_cast<BITMAPINFO*>(&header), DIB_RGB_COLORS, &bits, nullptr, 0);
  ReleaseDC(nullptr, dc);
  if (!color) return nullptr;
  auto* out = static_cast<std::uint8_t*>(bits);
  for (std::size_t i = 0; i + 3 < icon.rgba.size(); i += 4) {  // RGBA -> BGRA
    out[i] = icon.rgba[i + 2];
    out[i + 1] = icon.rgba[i + 1];
    out[i + 2] = icon.rgba[i];
    out[i + 3] = icon.rgba[i + 3];
  }
  // CreateIconIndirect wants a mask even when the colour bitmap has its own alpha.
  HBITMAP mask = CreateBitmap(static_cast<int>(icon.width), static_cast<int>(icon.height), 1, 1, nullptr);
  ICONINFO info{TRUE, 0, 0, mask, color};
  HICON result = CreateIconIndirect(&info);
  // The icon holds copies of both bitmaps, so they are deleted whether or not it was made. The
  // caller owns the returned icon and frees it with DestroyIcon.
  DeleteObject(color);
  DeleteObject(mask);
  return result;
}

}  // namespace harbor::platform::win32
