// The web view's side of the Win32 window: the host child window, the WebView2 runtime
// query, the user-data folder and the runtime-missing dialog.
//
// No WebView2 binding is built into this backend (no SDK or loader is available to the
// build), so the backend's window creation treats the runtime as missing wherever it runs: dialog, then
// the runtime-missing error.
#pragma once

#include <windows.h>

#include <filesystem>
#include <optional>
#include <string>

#include "harbor/support/result.h"

namespace harbor::platform::win32 {

inline constexpr wchar_t kWebViewHostClass[] = L"harbor-webview-host";

/// The text of the runtime-missing error that fails the window's creation.
inline constexpr char kWebViewRuntimeMissing[] = "could not find the WebView2 runtime";

/// Title and content of the runtime-missing dialog (the content is 312 bytes of UTF-8).
inline constexpr wchar_t kRuntimeMissingTitle[] = L"Error";
inline constexpr char kRuntimeMissingMessage[] =
    "Could not find the WebView2 Runtime.\n\n"
    "Make sure it is installed or download it from "
    "<A href=\"https://developer.microsoft.com/en-us/microsoft-edge/webview2\">"
    "https://developer.microsoft.com/en-us/microsoft-edge/webview2</A>\n\n"
    "You may have it installed on another user account, but it is not available for this one.\n";

/// The oldest runtime the loader accepts.
inline constexpr char kMinimumRuntimeVersion[] = "86.0.616.0";

/// The installed runtime's version text, or nothing when none is installed: the stable
/// runtime, then the beta, dev and canary channels, each under the machine-wide EdgeUpdate
/// keys first and then the user's. Versions older than kMinimumRuntimeVersion do not count.
std::optional<std::string> query_installed_runtime();

/// True when `version` (four dot-separated numbers) is at least kMinimumRuntimeVersion.
bool is_supported_runtime_version(const std::string& version);

/// FOLDERID_LocalAppData joined with `identifier`, created with its parents. An
/// unresolvable known folder gives an empty path and one warning (the web view then uses
/// its own default); a folder that cannot be created is an error.
Result<std::filesystem::path> resolve_user_data_folder(const std::string& identifier);

/// The task dialog of a missing runtime; returns when the user closes it. A click on its
/// link opens the link with the shell's default verb.
void show_runtime_missing_dialog(const std::string& message);

/// The web view's host child: class kWebViewHostClass, WS_CHILD | WS_CLIPCHILDREN (and
/// WS_VISIBLE when visible) at (0, 0) with the parent's client size, on top of its siblings.
/// The calling thread enters the single-threaded COM apartment first.
Result<HWND> create_webview_host(HWND parent, bool visible);

}  // namespace harbor::platform::win32
