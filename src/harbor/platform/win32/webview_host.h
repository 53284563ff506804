// The web view's side of the Win32 window: the host child window, the WebView2 runtime
// query, the user-data folder and the runtime-missing dialog.
//
// No WebView2 binding is built into this backend (no SDK or loader is available to the
// build): without a runtime, create_web_view shows the runtime-missing dialog and fails
// with the runtime-missing error; with one, it fails with kRuntimeNotHostable.
#pragma once

#include <windows.h>

#include <filesystem>
#include <optional>
#include <string>

#include "harbor/platform/win32/runtime_search.h"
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

/// The error that fails the window's creation when a runtime is installed: this build
/// has no binding to host it. The installed version follows.
inline constexpr char kRuntimeNotHostable[] =
    "this build cannot host the WebView2 runtime (it carries no WebView2 binding); installed runtime version ";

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
