// Per-monitor DPI: the process's awareness and the DPI-aware metrics. The functions are
// looked up at run time, since each arrived in a different Windows release.
#pragma once

#include <windows.h>

namespace harbor::platform::win32 {

/// The way the process became DPI aware.
enum class DpiAwareness {
  PerMonitorV2,     // SetProcessDpiAwarenessContext(PER_MONITOR_AWARE_V2)
  PerMonitor,       // SetProcessDpiAwarenessContext(PER_MONITOR_AWARE)
  PerMonitorShcore, // SetProcessDpiAwareness(PROCESS_PER_MONITOR_DPI_AWARE)
  System,           // SetProcessDPIAware()
  None,             // every call failed
};

/// The system calls behind declare_dpi_awareness; a missing one is null.
struct DpiAwarenessCalls {
  BOOL(WINAPI* set_context)(HANDLE) = nullptr;  // SetProcessDpiAwarenessContext
  HRESULT(WINAPI* set_awareness)(int) = nullptr;  // SetProcessDpiAwareness (shcore)
  BOOL(WINAPI* set_aware)() = nullptr;  // SetProcessDPIAware
};

/// The system's calls, looked up in user32 and shcore.
DpiAwarenessCalls system_dpi_awareness_calls();

/// Tries the calls in the order of declare_dpi_awareness and stops at the first success.
DpiAwareness apply_dpi_awareness(const DpiAwarenessCalls& calls);

/// Declares the process DPI aware, trying per-monitor v2, per-monitor v1, the older shcore
/// call and plain system awareness, in that order. Only the first call does anything: the
/// answer is kept, since awareness can be set once per process.
DpiAwareness declare_dpi_awareness();

/// The DPI of a window (96 where the system cannot tell).
UINT dpi_for_window(HWND window);
/// The DPI of a monitor (the effective DPI; 96 where the system cannot tell).
UINT dpi_for_monitor(HMONITOR monitor);
/// GetSystemMetricsForDpi where the system has it, else GetSystemMetrics.
int system_metric_for_dpi(int index, UINT dpi);

/// The primary monitor: the one that holds the point (0, 0).
HMONITOR primary_monitor();

/// The Windows build number (RtlGetVersion, not affected by compatibility shims).
DWORD windows_build_number();

}  // namespace harbor::platform::win32
