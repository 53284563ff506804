#include "harbor/platform/win32/webview_host.h"

#include "harbor/platform/webview.h"

#include <commctrl.h>
#include <objbase.h>
#include <shellapi.h>
#include <shlobj.h>

#include <array>
#include <charconv>
#include <sstream>
#include <system_error>
#include <vector>

#include "harbor/platform/win32/wide.h"
#include "harbor/support/log.h"

namespace harbor::platform::win32 {
namespace {

// EdgeUpdate client ids: the WebView2 runtime, then the browser channels the loader also
// accepts, most stable first.
constexpr std::array<const wchar_t*, 4> kRuntimeClients = {
    L"{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}",  // stable WebView2 runtime
    L"{2CD8A007-E189-409D-A2C8-9AF4EF3C72AA}",  // beta
    L"{0D50BFEC-CD6A-4F9A-964C-C7416E3ACB10}",  // dev
    L"{65C35B14-6C1D-4122-AC46-7148CC9D6497}",  // canary
};

std::optional<std::string> read_version(HKEY root, const std::wstring& path) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(root, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return std::nullopt;
  wchar_t buffer[64] = {};
  DWORD size = sizeof buffer - sizeof(wchar_t);
  DWORD type = 0;
  const LONG status = RegQueryValueExW(key, L"pv", nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size);
  RegCloseKey(key);
  if (status != ERROR_SUCCESS || type != REG_SZ) return std::nullopt;
  std::string version = narrow(buffer);
  if (version.empty() || version == "0.0.0.0") return std::nullopt;  // left behind by an uninstall
  return version;
}

// The registry's text is not ours: a part too large for a number is no version either
// (no exception out of the runtime query).
std::vector<unsigned long> version_parts(const std::string& text) {
  std::vector<unsigned long> parts;
  std::stringstream in(text);
  std::string part;
  while (std::getline(in, part, '.')) {
    if (part.empty() || part.find_first_not_of("0123456789") != std::string::npos) return {};
    unsigned long value = 0;
    const auto [end, error] = std::from_chars(part.data(), part.data() + part.size(), value);
    if (error != std::errc() || end != part.data() + part.size()) return {};
    parts.push_back(value);
  }
  return parts;
}

HRESULT CALLBACK dialog_callback(HWND, UINT notification, WPARAM, LPARAM lp, LONG_PTR) {
  if (notification == TDN_HYPERLINK_CLICKED) {
    ShellExecuteW(nullptr, nullptr, reinterpret_cast<const wchar_t*>(lp), nullptr, nullptr, SW_SHOWNORMAL);
  }
  return S_OK;
}

LRESULT CALLBACK host_procedure(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) { return DefWindowProcW(hwnd, msg, wp, lp); }

}  // namespace

bool is_supported_runtime_version(const std::string& version) {
  const auto have = version_parts(version);
  const auto need = version_parts(kMinimumRuntimeVersion);
  if (have.size() != 4) return false;
  return have >= need;
}

std::optional<std::string> query_installed_runtime() {
  struct Place {
    HKEY root;
    const wchar_t* clients;
  };
  // Machine-wide (32-bit view, where EdgeUpdate writes, then the native one), then the user.
  const Place places[] = {
      {HKEY_LOCAL_MACHINE, L"SOFTWARE\\WOW6432Node\\Microsoft\\EdgeUpdate\\Clients\\"},
      {HKEY_LOCAL_MACHINE, L"SOFTWARE\\Microsoft\\EdgeUpdate\\Clients\\"},
      {HKEY_CURRENT_USER, L"Software\\Microsoft\\EdgeUpdate\\Clients\\"},
  };
  for (const wchar_t* client : kRuntimeClients) {
    for (const Place& place : places) {
      auto version = read_version(place.root, std::wstring(place.clients) + client);
      if (version && is_supported_runtime_version(*version)) return version;
    }
  }
  return std::nullopt;
}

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
