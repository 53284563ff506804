// Bringing a window to the foreground when the system would refuse a plain request.
#pragma once

#include <windows.h>

namespace harbor::platform::win32 {

/// SetForegroundWindow; when refused, a synthetic left-Alt press and release (which lifts
/// the foreground lock) and one more try. Returns the last call's result.
BOOL force_foreground_window(HWND hwnd);

}  // namespace harbor::platform::win32
