// The production client under Wine, where no WebView2 runtime can be used: without one the
// user-data folder is made, the runtime-missing dialog comes up, and after OK the program
// ends with 101; with one registered it ends with 101 and says why, without the dialog.
#include <windows.h>
#include <shlobj.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "harbor/platform/win32/webview_host.h"

namespace {

std::filesystem::path local_app_data() {
  wchar_t* known = nullptr;
  EXPECT_EQ(SHGetKnownFolderPath(FOLDERID_LocalAppData, 0, nullptr, &known), S_OK);
  std::filesystem::path path = known ? known : L"";
  CoTaskMemFree(known);
  return path;
}

struct DialogView {
  std::wstring class_name;
  std::vector<std::pair<std::wstring, std::wstring>> children;  // class, text
};

// The top-level window of `pid` with this class (any when null) and title.
HWND find_window_of(DWORD pid, const wchar_t* class_name, const wchar_t* title) {
  for (HWND found = FindWindowW(class_name, title); found; found = FindWindowExW(nullptr, found, class_name, title)) {
    DWORD owner = 0;
    GetWindowThreadProcessId(found, &owner);
    if (owner == pid) return found;
  }
  return nullptr;
}

BOOL CALLBACK collect_child(HWND child, LPARAM lp) {
  wchar_t name[64] = {};
  GetClassNameW(child, name, 64);
  std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(child)) + 1, L'\0');
  GetWindowTextW(child, text.data(), static_cast<int>(text.size()));
  text.resize(text.size() - 1);
  reinterpret_cast<DialogView*>(lp)->children.emplace_back(name, text);
  return TRUE;
}

std::filesystem::path stderr_path() { return std::filesystem::temp_directory_path() / L"harbor-client-stderr.txt"; }

// Starts the production client with its error stream going to `err_path`.
bool start_client(const std::filesystem::path& err_path, PROCESS_INFORMATION& process) {
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  HANDLE err = CreateFileW(err_path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS, 0, nullptr);
  if (err == INVALID_HANDLE_VALUE) return false;
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdError = err;
  std::wstring command = L"\"" + std::filesystem::path(HARBOR_CLIENT_EXE).wstring() + L"\"";
  const BOOL started = CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &process);
  CloseHandle(err);
  return started != FALSE;
}

// The exit code once the process ended within `timeout_ms`; otherwise it is ended and
// there is none. The handles are closed either way.
std::optional<DWORD> exit_code(PROCESS_INFORMATION& process, DWORD timeout_ms) {
  std::optional<DWORD> code;
  if (WaitForSingleObject(process.hProcess, timeout_ms) == WAIT_OBJECT_0) {
    DWORD value = 0;
    if (GetExitCodeProcess(process.hProcess, &value)) code = value;
  } else {
    TerminateProcess(process.hProcess, 1);
  }
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return code;
}

std::string read_text(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(Client, RuntimeMissingDialogThenExitCode101) {
  const std::filesystem::path data = local_app_data() / L"com.quorvane.app";
  std::error_code ignored;
  std::filesystem::remove_all(data, ignored);
  ASSERT_FALSE(std::filesystem::exists(data));

  const std::filesystem::path err_path = stderr_path();
  PROCESS_INFORMATION process{};
  ASSERT_TRUE(start_client(err_path, process));

  // Watch for the dialog by its title, the way a user would see it, until it is shown.
  // Other tests may show a dialog of the same title at the same time: take the client's.
  HWND dialog = nullptr;
  for (int i = 0; i < 300; ++i) {
    if (WaitForSingleObject(process.hProcess, 0) == WAIT_OBJECT_0) break;
    HWND found = find_window_of(process.dwProcessId, nullptr, L"Error");
    if (found && IsWindowVisible(found) && FindWindowExW(found, nullptr, L"Button", nullptr)) {
      dialog = found;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  if (!dialog) TerminateProcess(process.hProcess, 1);
  ASSERT_NE(dialog, nullptr) << "no dialog titled \"Error\"";
  EXPECT_EQ(GetWindow(dialog, GW_OWNER), nullptr);  // no owner window

  DialogView view;
  wchar_t name[64] = {};
  GetClassNameW(dialog, name, 64);
  view.class_name = name;
  EnumChildWindows(dialog, &collect_child, reinterpret_cast<LPARAM>(&view));
  EXPECT_EQ(view.class_name, L"#32770");
  // Wine's task dialog shows the content in a link control, the markup kept.
  const std::wstring content(L"Could not find the WebView2 Runtime.\n\n"
                             L"Make sure it is installed or download it from "
                             L"<A href=\"https://developer.microsoft.com/en-us/microsoft-edge/webview2\">"
                             L"https://developer.microsoft.com/en-us/microsoft-edge/webview2</A>\n\n"
                             L"You may have it installed on another user account, but it is not available for this one.\n");
  int links = 0;
  int buttons = 0;
  for (const auto& [cls, text] : view.children) {
    if (cls == L"SysLink") {
      ++links;
      EXPECT_EQ(text, content);
    }
    if (cls == L"Button") {
      ++buttons;
      EXPECT_EQ(text, L"OK");
    }
  }
  EXPECT_EQ(links, 1) << "the content is an active link control";
  EXPECT_EQ(buttons, 1) << "OK is the only button";

  // Behind it, the main window as created: frameless, centred, shown.
  HWND main = find_window_of(process.dwProcessId, L"harbor-window", L"Quorvane");
  ASSERT_NE(main, nullptr);
  const auto style = static_cast<DWORD>(GetWindowLongPtrW(main, GWL_STYLE));
  const DWORD expected_style = WS_CAPTION | WS_SYSMENU | WS_CLIPSIBLINGS | WS_MINIMIZEBOX | WS_MAXIMIZEBOX | WS_SIZEBOX | WS_VISIBLE;
  EXPECT_EQ(style & expected_style, expected_style);
  RECT r{};
  GetWindowRect(main, &r);
  MONITORINFO monitor{};
  monitor.cbSize = sizeof monitor;
  GetMonitorInfoW(MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY), &monitor);
  const RECT work = monitor.rcWork;
  const HDC screen = GetDC(nullptr);
  const int dpi = GetDeviceCaps(screen, LOGPIXELSX);
  ReleaseDC(nullptr, screen);
  const LONG width = MulDiv(1280, dpi, 96);
  const LONG height = MulDiv(800, dpi, 96);
  EXPECT_EQ(r.right - r.left, width);
  EXPECT_EQ(r.bottom - r.top, height);
  EXPECT_EQ(r.left, work.left + (work.right - work.left - width) / 2);
  EXPECT_EQ(r.top, work.top + (work.bottom - work.top - height) / 2);

  // The user-data folder was made before the window, so it is there while the dialog is up.
  EXPECT_TRUE(std::filesystem::is_directory(data));

  PostMessageW(dialog, WM_COMMAND, IDOK, 0);
  const std::optional<DWORD> code = exit_code(process, 30000);
  ASSERT_TRUE(code.has_value()) << "the client did not end after OK";
  EXPECT_EQ(*code, 101U);

  const std::string text = read_text(err_path);
  EXPECT_NE(text.find("Failed to setup app: could not find the WebView2 runtime"), std::string::npos) << text;
  std::filesystem::remove(err_path, ignored);
}

// A registered runtime that this build cannot host: no dialog that calls it missing, one
// truthful line, exit code 101.
TEST(Client, InstalledRuntimeEndsWith101AndSaysTheBuildCannotHostIt) {
  constexpr wchar_t kStableClient[] = L"Software\\Microsoft\\EdgeUpdate\\Clients\\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}";
  constexpr wchar_t kVersion[] = L"120.0.2210.91";
  ASSERT_EQ(RegSetKeyValueW(HKEY_CURRENT_USER, kStableClient, L"pv", REG_SZ, kVersion, sizeof kVersion), ERROR_SUCCESS);
  struct Unregister {
    const wchar_t* key;
    ~Unregister() { RegDeleteKeyW(HKEY_CURRENT_USER, key); }
  } unregister{kStableClient};

  const std::filesystem::path err_path = stderr_path();
  PROCESS_INFORMATION process{};
  ASSERT_TRUE(start_client(err_path, process));
  bool dialog_seen = false;
  for (int i = 0; i < 300 && WaitForSingleObject(process.hProcess, 100) == WAIT_TIMEOUT; ++i) {
    if (HWND found = find_window_of(process.dwProcessId, nullptr, L"Error"); found && IsWindowVisible(found)) {
      dialog_seen = true;
      PostMessageW(found, WM_COMMAND, IDOK, 0);
    }
  }
  const std::optional<DWORD> code = exit_code(process, 0);
  ASSERT_TRUE(code.has_value()) << "the client did not end";
  EXPECT_FALSE(dialog_seen) << "a dialog titled \"Error\" came up although a runtime is installed";
  EXPECT_EQ(*code, 101U);

  const std::string text = read_text(err_path);
  EXPECT_NE(text.find("Failed to setup app: this build cannot host the WebView2 runtime (it carries no WebView2 binding); "
                      "installed runtime version 120.0.2210.91"),
            std::string::npos)
      << text;
  EXPECT_EQ(text.find("could not find"), std::string::npos) << text;
  std::error_code ignored;
  std::filesystem::remove(err_path, ignored);
}

TEST(Client, RuntimeMissingMessageIs312Bytes) {
  EXPECT_EQ(std::string(harbor::platform::win32::kRuntimeMissingMessage).size(), 312U);
}

}  // namespace
