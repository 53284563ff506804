// Win32 backend: the message loop, and the main window with its web view.
#include <windows.h>

#include <deque>
#include <mutex>

#include "harbor/platform/backend.h"
#include "harbor/platform/win32/dpi.h"
#include "harbor/platform/win32/main_window.h"
#include "harbor/platform/win32/webview_host.h"
#include "harbor/platform/win32/win32_menu.h"
#include "harbor/platform/win32/wide.h"

namespace harbor::platform {
namespace {

using namespace win32;

constexpr wchar_t kDispatchClass[] = L"harbor-dispatch";
constexpr UINT kRunTasks = WM_APP + 1;

class Win32Backend final : public Backend {
 public:
  Win32Backend() : m_thread_id(GetCurrentThreadId()) {}
  ~Win32Backend() override {
    if (m_dispatch) DestroyWindow(m_dispatch);
  }

  Result<void> init() {
    // Before any window exists; the manifest carries no DPI entry, so this decides it.
    declare_dpi_awareness();
    // Once per run: the answer holds for every window.
    m_runtime_version = query_installed_runtime();
    HINSTANCE instance = GetModuleHandleW(nullptr);
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = &Win32Backend::dispatch_proc;
    wc.hInstance = instance;
    wc.lpszClassName = kDispatchClass;
    if (!RegisterClassExW(&wc) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS)
      return make_error("failed to register the dispatch window class: " + system_error_text(GetLastError()));
    m_dispatch = CreateWindowExW(0, kDispatchClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, instance, nullptr);
    if (!m_dispatch) return make_error("failed to create the dispatch window: " + system_error_text(GetLastError()));
    SetWindowLongPtrW(m_dispatch, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    return {};
  }

  void guard(const std::function<void()>& handler) { guarded(handler); }

 protected:
  int run_impl(std::function<void()> on_ready) override {
    post_impl(std::move(on_ready));
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
      if (translate_menu_accelerator(msg)) continue;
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
  std::optional<std::string> m_runtime_version;
};

Result<std::unique_ptr<NativeWindow>> Win32Backend::create_window_impl(const WindowSettings& settings,
                                                                       const std::optional<IconImage>& icon,
                                                                       WindowCallbacks callbacks, WebViewOptions webview) {
  // The pending web view first: its data folder (the record's own, or the per-user one).
  std::filesystem::path data_folder;
  if (settings.data_directory) {
    data_folder = widen(*settings.data_directory);
    std::error_code error;
    std::filesystem::create_directories(data_folder, error);
    if (error) return make_error("failed to create the web view's data folder " + *settings.data_directory + ": " + error.message());
  } else {
    auto resolved = resolve_user_data_folder(webview.identifier);
    if (!resolved) return resolved.take_error();
    data_folder = std::move(resolved).value();
  }

  auto window = MainWindow::create(settings, icon, std::move(callbacks), [this](const std::function<void()>& handler) { guard(handler); });
  if (!window) return window.take_error();
  if (settings.visible) (*window)->show();
  if (settings.focus) (*window)->focus();

  // create_web_view. Without a runtime the user is told, and the creation fails. With one,
  // this backend still cannot use it (no WebView2 binding): the creation fails with that
  // truth instead, and no dialog claims the runtime is missing. The window goes with
  // `window` on the way out; the host child, the environment (browser_arguments) and the
  // resize borders would follow here, in that order, with a binding.
  if (m_runtime_version) return make_error(kRuntimeNotHostable + *m_runtime_version);
  show_runtime_missing_dialog(kRuntimeMissingMessage);
  return make_error(kWebViewRuntimeMissing);
}

}  // namespace

Result<std::unique_ptr<Backend>> make_backend() {
  auto backend = std::make_unique<Win32Backend>();
  if (auto r = backend->init(); !r) return r.take_error();
  return std::unique_ptr<Backend>(std::move(backend));
}

}  // namespace harbor::platform
