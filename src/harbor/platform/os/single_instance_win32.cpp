// One instance per logon session on Windows: the named mutex decides who is first; the
// first keeps a hidden window that receives the hand-over as WM_COPYDATA.
#include <windows.h>

#include "harbor/platform/single_instance.h"
#include "harbor/platform/win32/wide.h"

namespace harbor::platform {
namespace {

using win32::widen;

// The hidden window's per-window data: created with the window, released with it.
struct ReceiverBox {
  HandOverReceiver receive;
};

LRESULT CALLBACK single_instance_window_procedure(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_CREATE:
      // The creation parameter is the box made in listen. Storing it here lets later messages find
      // the receiver without a global.
      SetWindowLongPtrW(hwnd, GWLP_USERDATA,
                        reinterpret_cast<LONG_PTR>(reinterpret_cast<CREATESTRUCTW*>(lp)->lpCreateParams));
      return 0;
    case WM_DESTROY:
      // Swapping in 0 returns the old pointer, so the box is detached and deleted in one step, and
      // a later WM_COPYDATA finds null.
      delete reinterpret_cast<ReceiverBox*>(SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0));
      return 0;
    case WM_COPYDATA: {
      auto* box = reinterpret_cast<ReceiverBox*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
      const auto* data = reinterpret_cast<const COPYDATASTRUCT*>(lp);
      if (!box || !data) return 1;
      HandOverMessage message{static_cast<std::uint64_t>(data->dwData), std::nullopt};
      // The view borrows memory that is valid only while this message is handled, so a receiver
      // must copy what it keeps. A null pointer leaves the payload absent, which differs from an
      // empty one.
      if (data->lpData) message.payload = std::string_view(static_cast<const char*>(data->lpData), data->cbData);
      // The receiver runs on the window's own thread while the sender waits, so slow work here
      // uses up the sender's timeout.
      return static_cast<LRESULT>(box->receive(message));
    }
    default:
      return DefWindowProcW(hwnd, msg, wp, lp);
  }
}

class Win32Claim final : public SingleInstanceClaim {
 public:
  explicit Win32Claim(const SingleInstanceNames& names)
      : m_class(widen(names.window_class)), m_title(widen(names.window_title)) {
    m_mutex = CreateMutexW(nullptr, TRUE, widen(names.mutex).c_str());
    // Opening an existing mutex also succeeds, and only the last error tells the two apart, so it
    // must be read before another call can change it.
    m_second = GetLastError() == ERROR_ALREADY_EXISTS;
  }

  // The SingleInstanceGuard's release: the mutex first, then the window.
  ~Win32Claim() override {
    if (m_mutex) {
      // Only the first instance was given ownership by CreateMutexW. A mutex is released by the
      // thread that owns it, and a window is destroyed by the thread that created it, so the claim
      // should end on the thread that set it up.
      if (!m_second) ReleaseMutex(m_mutex);
      CloseHandle(m_mutex);
    }
    if (m_window) DestroyWindow(m_window);
  }

  bool already_running() const override { return m_second; }

  void listen(HandOverReceiver receive) override {
    HINSTANCE instance = GetModuleHandleW(nullptr);
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = &single_instance_window_procedure;
    wc.hInstance = instance;
    wc.lpszClassName = m_class.c_str();
    RegisterClassExW(&wc);  // a failure shows as a window that cannot be made
    auto* box = new ReceiverBox{std::move(receive)};
    // WM_CREATE is sent before this call returns, so the box is already attached when m_window is
    // assigned.
    m_window = CreateWindowExW(WS_EX_NOACTIVATE | WS_EX_LAYERED | WS_EX_TOOLWINDOW | WS_EX_TRANSPARENT, m_class.c_str(),
                               m_title.c_str(), 0, 0, 0, 0, 0, nullptr, nullptr, instance, box);
    if (!m_window) {
      delete box;
      return;
    }
    // No size, layered and transparent: "visible" never shows anything on screen.
    SetWindowLongPtrW(m_window, GWL_STYLE, static_cast<LONG_PTR>(WS_POPUP | WS_VISIBLE));
  }

  bool find_running() override {
    // Both class and title must match. The result is kept for allow_foreground and send, so this
    // has to succeed before either is called.
    m_found = FindWindowW(m_class.c_str(), m_title.c_str());
    return m_found != nullptr;
  }

  void allow_foreground() override {
    DWORD pid = 0;
    GetWindowThreadProcessId(m_found, &pid);
    // The id stays 0 if the window has gone, and no grant is made. Called before send, the grant
    // lets the running instance come forward while it handles the message.
    if (pid != 0) AllowSetForegroundWindow(pid);
  }

  SendOutcome send(std::uint64_t form, std::string_view payload, unsigned timeout_ms) override {
    COPYDATASTRUCT data{};
    data.dwData = static_cast<ULONG_PTR>(form);
    data.cbData = static_cast<DWORD>(payload.size());
    // The system carries the bytes to the other process for the length of the call, so the payload
    // need only live until it returns.
    data.lpData = const_cast<char*>(payload.data());
    // Zero means the call failed or timed out. The result pointer is null, so the receiver's own
    // answer is dropped and success says only that the message was processed in time.
    if (SendMessageTimeoutW(m_found, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data), SMTO_NORMAL, timeout_ms, nullptr) == 0)
      return {false, GetLastError()};
    return {true, 0};
  }

 private:
  std::wstring m_class;
  std::wstring m_title;
  HANDLE m_mutex = nullptr;
  bool m_second = false;
  HWND m_window = nullptr;
  // Belongs to the running instance, so unlike m_window it is not destroyed here.
  HWND m_found = nullptr;
};

}  // namespace

std::unique_ptr<SingleInstanceClaim> claim_os_single_instance(const SingleInstanceNames& names) {
  return std::make_unique<Win32Claim>(names);
}

}  // namespace harbor::platform
