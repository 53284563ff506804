// Win32 backend: the message loop and top-level windows.
#include <windows.h>

#include <cmath>
#include <mutex>
#include <deque>

#include "harbor/platform/backend.h"
#include "harbor/platform/win32/wide.h"

namespace harbor::platform {
namespace {

constexpr wchar_t kWindowClass[] = L"harbor-window";
constexpr wchar_t kDispatchClass[] = L"harbor-dispatch";
constexpr UINT kRunTasks = WM_APP + 1;

class Win32NativeWindow;

class Win32Backend final : public Backend {
 public:
  Win32Backend() : m_thread_id(GetCurrentThreadId()) {}
  ~Win32Backend() override {
    if (m_dispatch) DestroyWindow(m_dispatch);
  }

  Result<void> init() {
    HINSTANCE instance = GetModuleHandleW(nullptr);
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = &Win32Backend::dispatch_proc;
    wc.hInstance = instance;
    wc.lpszClassName = kDispatchClass;
    if (!RegisterClassExW(&wc) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS)
      return make_error("failed to register the dispatch window class: " + win32::system_error_text(GetLastError()));
    m_dispatch = CreateWindowExW(0, kDispatchClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, instance, nullptr);
    if (!m_dispatch) return make_error("failed to create the dispatch window: " + win32::system_error_text(GetLastError()));
    SetWindowLongPtrW(m_dispatch, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    return {};
  }

  void guard(const std::function<void()>& handler) { guarded(handler); }

 protected:
  int run_impl(std::function<void()> on_ready) override {
    post_impl(std::move(on_ready));
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
    return m_quit_requested ? m_exit_code : static_cast<int>(msg.wParam);
  }

  void post_impl(std::function<void()> task) override {
    {
      std::lock_guard lock(m_tasks_lock);
      m_tasks.push_back(std::move(task));
    }
    PostMessageW(m_dispatch, kRunTasks, 0, 0);
  }

  void quit_impl(int code) override {
    m_exit_code = code;
    m_quit_requested = true;
    PostThreadMessageW(m_thread_id, WM_QUIT, static_cast<WPARAM>(code), 0);
  }

  Result<std::unique_ptr<NativeWindow>> create_window_impl(const WindowSettings& settings,
                                                           const std::optional<IconImage>& icon,
                                                           WindowCallbacks callbacks, WebViewOptions webview) override;

 private:
  static LRESULT CALLBACK dispatch_proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == kRunTasks) {
      auto* self = reinterpret_cast<Win32Backend*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
      if (self) self->run_tasks();
      return 0;
    }
    return DefWindowProcW(hwnd, msg, wp, lp);
  }

  void run_tasks() {
    std::deque<std::function<void()>> tasks;
    {
      std::lock_guard lock(m_tasks_lock);
      tasks.swap(m_tasks);
    }
    for (auto& task : tasks) task();
  }

  DWORD m_thread_id;
  HWND m_dispatch = nullptr;
  std::mutex m_tasks_lock;
  std::deque<std::function<void()>> m_tasks;
  int m_exit_code = 0;
  bool m_quit_requested = false;
};

class Win32NativeWindow final : public NativeWindow {
 public:
  Win32NativeWindow(Win32Backend& backend, WindowCallbacks callbacks) : m_backend(backend), m_callbacks(std::move(callbacks)) {}
  ~Win32NativeWindow() override {
    if (m_hwnd) {
      SetWindowLongPtrW(m_hwnd, GWLP_USERDATA, 0);
      DestroyWindow(m_hwnd);
    }
  }

  void show() override { ShowWindow(m_hwnd, SW_SHOW); }
  void hide() override { ShowWindow(m_hwnd, SW_HIDE); }
  void focus() override { SetForegroundWindow(m_hwnd); SetFocus(m_hwnd); }
  void unminimize() override {
    if (IsIconic(m_hwnd)) ShowWindow(m_hwnd, SW_RESTORE);
  }
  void destroy() override {
    if (m_hwnd) DestroyWindow(m_hwnd);
  }
  WebView* webview() override { return nullptr; }
  std::string title() const override {
    wchar_t buffer[512] = {};
    GetWindowTextW(m_hwnd, buffer, 512);
    return win32::narrow(buffer);
  }

  static LRESULT CALLBACK window_proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_NCCREATE) {
      auto* create = reinterpret_cast<CREATESTRUCTW*>(lp);
      SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
      static_cast<Win32NativeWindow*>(create->lpCreateParams)->m_hwnd = hwnd;
    }
    auto* self = reinterpret_cast<Win32NativeWindow*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (self) {
      if (msg == WM_CLOSE) {
        bool allow = true;
        self->m_backend.guard([&] { allow = !self->m_callbacks.on_close_requested || self->m_callbacks.on_close_requested(); });
        if (allow) DestroyWindow(hwnd);
        return 0;
      }
      if (msg == WM_NCDESTROY) {
        self->m_hwnd = nullptr;
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
        if (self->m_callbacks.on_destroyed) self->m_backend.guard(self->m_callbacks.on_destroyed);
        return DefWindowProcW(hwnd, msg, wp, lp);
      }
    }
    return DefWindowProcW(hwnd, msg, wp, lp);
  }

  HWND m_hwnd = nullptr;

 private:
  Win32Backend& m_backend;
  WindowCallbacks m_callbacks;
};

HICON icon_from_image(const IconImage& icon) {
  BITMAPV5HEADER header{};
  header.bV5Size = sizeof header;
  header.bV5Width = static_cast<LONG>(icon.width);
  header.bV5Height = -static_cast<LONG>(icon.height);
  header.bV5Planes = 1;
  header.bV5BitCount = 32;
  header.bV5Compression = BI_BITFIELDS;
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
  HBITMAP mask = CreateBitmap(static_cast<int>(icon.width), static_cast<int>(icon.height), 1, 1, nullptr);
  ICONINFO info{TRUE, 0, 0, mask, color};
  HICON result = CreateIconIndirect(&info);
  DeleteObject(color);
  DeleteObject(mask);
  return result;
}

Result<std::unique_ptr<NativeWindow>> Win32Backend::create_window_impl(const WindowSettings& settings,
                                                                       const std::optional<IconImage>& icon,
                                                                       WindowCallbacks callbacks, WebViewOptions webview) {
  HINSTANCE instance = GetModuleHandleW(nullptr);
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = &Win32NativeWindow::window_proc;
  wc.hInstance = instance;
  wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  wc.lpszClassName = kWindowClass;
  if (!RegisterClassExW(&wc) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS)
    return make_error("failed to register the window class: " + win32::system_error_text(GetLastError()));
  auto native = std::make_unique<Win32NativeWindow>(*this, std::move(callbacks));
  DWORD style = WS_OVERLAPPEDWINDOW;
  HWND hwnd = CreateWindowExW(0, kWindowClass, win32::widen(settings.title).c_str(), style, CW_USEDEFAULT, CW_USEDEFAULT,
                              static_cast<int>(std::lround(settings.width)), static_cast<int>(std::lround(settings.height)),
                              nullptr, nullptr, instance, native.get());
  if (!hwnd) return make_error("failed to create the window: " + win32::system_error_text(GetLastError()));
  if (icon)
    if (HICON h = icon_from_image(*icon)) SendMessageW(hwnd, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(h));
  if (settings.visible) native->show();
  if (settings.focus) native->focus();
  return std::unique_ptr<NativeWindow>(std::move(native));
}

}  // namespace

Result<std::unique_ptr<Backend>> make_backend() {
  auto backend = std::make_unique<Win32Backend>();
  if (auto r = backend->init(); !r) return r.take_error();
  return std::unique_ptr<Backend>(std::move(backend));
}

}  // namespace harbor::platform
