#include "harbor/platform/win32/webview_host.h"

#include "harbor/platform/webview.h"

#include <commctrl.h>
#include <objbase.h>
#include <shellapi.h>
#include <shlobj.h>

#include <system_error>

#include "harbor/platform/win32/wide.h"
#include "harbor/support/log.h"

namespace harbor::platform::win32 {
namespace {

HRESULT CALLBACK dialog_callback(HWND, UINT notification, WPARAM, LPARAM lp, LONG_PTR) {
  if (notification == TDN_HYPERLINK_CLICKED) {
    ShellExecuteW(nullptr, nullptr, reinterpret_cast<const wchar_t*>(lp), nullptr, nullptr, SW_SHOWNORMAL);
  }
  return S_OK;
}

LRESULT CALLBACK host_procedure(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) { return DefWindowProcW(hwnd, msg, wp, lp); }

}  // namespace

Result<std::filesystem::path> resolve_user_data_folder(const std::string& identifier) {
  wchar_t* known = nullptr;
  const HRESULT hr = SHGetKnownFolderPath(FOLDERID_LocalAppData, 0, nullptr, &known);
  if (FAILED(hr) || !known) {
    if (known) CoTaskMemFree(known);
    log::warn(kWebViewLogTarget, kUserDataFolderWarning + system_error_text(static_cast<DWORD>(hr)));
    return std::filesystem::path();
  }
  std::filesystem::path folder = std::filesystem::path(known) / widen(identifier);
  CoTaskMemFree(known);
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  if (error) return make_error("failed to create the web view's data folder " + narrow(folder.wstring()) + ": " + error.message());
  return folder;
}

void show_runtime_missing_dialog(const std::string& message) {
  const std::wstring content = widen(message);
  // TaskDialogIndirect exists in common controls 6 only, which the manifest asks for.
  using TaskDialogFn = HRESULT(WINAPI*)(const TASKDIALOGCONFIG*, int*, int*, BOOL*);
  HMODULE comctl = LoadLibraryW(L"comctl32.dll");
  auto task_dialog = comctl ? reinterpret_cast<TaskDialogFn>(reinterpret_cast<void*>(GetProcAddress(comctl, "TaskDialogIndirect")))
                            : nullptr;
  if (task_dialog) {
    TASKDIALOGCONFIG config{};
    config.cbSize = sizeof config;
    config.hwndParent = nullptr;
    config.dwFlags = TDF_ENABLE_HYPERLINKS | TDF_ALLOW_DIALOG_CANCELLATION;
    config.dwCommonButtons = TDCBF_OK_BUTTON;
    config.pszWindowTitle = kRuntimeMissingTitle;
    config.pszMainIcon = TD_ERROR_ICON;
    config.pszContent = content.c_str();
    config.pfCallback = &dialog_callback;
    int button = 0;
    if (SUCCEEDED(task_dialog(&config, &button, nullptr, nullptr))) return;
  }
  // Without common controls 6 the user still learns why the program ends.
  MessageBoxW(nullptr, content.c_str(), kRuntimeMissingTitle, MB_OK | MB_ICONERROR);
}

Result<HWND> create_webview_host(HWND parent, bool visible) {
  const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  if (FAILED(com) && com != RPC_E_CHANGED_MODE)
    return make_error("failed to enter the single-threaded COM apartment: " + system_error_text(static_cast<DWORD>(com)));
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = &host_procedure;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.lpszClassName = kWebViewHostClass;
  if (!RegisterClassExW(&wc) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS)
    return make_error("failed to register the web view host class: " + system_error_text(GetLastError()));
  RECT client{};
  GetClientRect(parent, &client);
  const DWORD style = WS_CHILD | WS_CLIPCHILDREN | (visible ? WS_VISIBLE : 0);
  HWND host = CreateWindowExW(0, kWebViewHostClass, L"", style, 0, 0, client.right, client.bottom, parent, nullptr,
                              GetModuleHandleW(nullptr), nullptr);
  if (!host) return make_error("failed to create the web view host window: " + system_error_text(GetLastError()));
  if (!SetWindowPos(host, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE)) {
    const DWORD error = GetLastError();
    DestroyWindow(host);
    return make_error("failed to place the web view host window: " + system_error_text(error));
  }
  return host;
}

}  // namespace harbor::platform::win32
