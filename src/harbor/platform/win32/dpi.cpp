/*
 * Looks up DPI functions by name at run time and steps down to an older answer when one is missing
 * or fails. Awareness is declared once per process, while the window, monitor and metric queries
 * each keep their looked-up function in a local static and end in a plain screen or system metric.
 * Awareness has to be declared before the first window is made, since Windows fixes it for the
 * process.
 */
#include "harbor/platform/win32/dpi.h"

#include <mutex>

namespace harbor::platform::win32 {
namespace {

template <class Fn>
Fn find_function(const wchar_t* module, const char* name) {
  // GetModuleHandleW adds no reference. A library loaded by the second line is never freed, so the
  // returned pointers stay valid for the life of the process.
  HMODULE handle = GetModuleHandleW(module);
  if (!handle) handle = LoadLibraryW(module);
  if (!handle) return nullptr;
  return reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(handle, name)));
}

using SetContextFn = decltype(DpiAwarenessCalls::set_context);
using SetAwarenessFn = decltype(DpiAwarenessCalls::set_awareness);
using SetAwareFn = decltype(DpiAwarenessCalls::set_aware);
using DpiForWindowFn = UINT(WINAPI*)(HWND);
using DpiForMonitorFn = HRESULT(WINAPI*)(HMONITOR, int, UINT*, UINT*);
using MetricsForDpiFn = int(WINAPI*)(int, UINT);
using RtlGetVersionFn = LONG(WINAPI*)(OSVERSIONINFOW*);

// DPI_AWARENESS_CONTEXT values and PROCESS_PER_MONITOR_DPI_AWARE, MDT_EFFECTIVE_DPI.
const HANDLE kPerMonitorAwareV2 = reinterpret_cast<HANDLE>(static_cast<LONG_PTR>(-4));
const HANDLE kPerMonitorAware = reinterpret_cast<HANDLE>(static_cast<LONG_PTR>(-3));
constexpr int kProcessPerMonitorDpiAware = 2;
constexpr int kEffectiveDpi = 0;

// This is one value for the whole desktop, so as a fallback it cannot tell two monitors apart.
UINT screen_dpi() {
  HDC dc = GetDC(nullptr);
  const int dpi = dc ? GetDeviceCaps(dc, LOGPIXELSX) : 96;
  if (dc) ReleaseDC(nullptr, dc);
  return dpi > 0 ? static_cast<UINT>(dpi) : 96;
}

}  // namespace

DpiAwarenessCalls system_dpi_awareness_calls() {
  DpiAwarenessCalls calls;
  calls.set_context = find_function<SetContextFn>(L"user32.dll", "SetProcessDpiAwarenessContext");
  calls.set_awareness = find_function<SetAwarenessFn>(L"shcore.dll", "SetProcessDpiAwareness");
  calls.set_aware = find_function<SetAwareFn>(L"user32.dll", "SetProcessDPIAware");
  return calls;
}

DpiAwareness apply_dpi_awareness(const DpiAwarenessCalls& calls) {
  if (calls.set_context) {
    if (calls.set_context(kPerMonitorAwareV2)) return DpiAwareness::PerMonitorV2;
    if (calls.set_context(kPerMonitorAware)) return DpiAwareness::PerMonitor;
  }
  // The shcore call returns an HRESULT, where success is 0, so it needs SUCCEEDED; the user32
  // calls return a BOOL.
  if (calls.set_awareness && SUCCEEDED(calls.set_awareness(kProcessPerMonitorDpiAware))) return DpiAwareness::PerMonitorShcore;
  if (calls.set_aware && calls.set_aware()) return DpiAwareness::System;
  return DpiAwareness::None;
}

DpiAwareness declare_dpi_awareness() {
  static std::once_flag once;
  static DpiAwareness result = DpiAwareness::None;
  std::call_once(once, [] { result = apply_dpi_awareness(system_dpi_awareness_calls()); });
  return result;
}

UINT dpi_for_window(HWND window) {
  static const auto fn = find_function<DpiForWindowFn>(L"user32.dll", "GetDpiForWindow");
  if (fn && window) {
    // GetDpiForWindow answers 0 for an invalid window, which then gets the screen's value.
    if (const UINT dpi = fn(window)) return dpi;
  }
  return screen_dpi();
}

UINT dpi_for_monitor(HMONITOR monitor) {
  static const auto fn = find_function<DpiForMonitorFn>(L"shcore.dll", "GetDpiForMonitor");
  UINT x = 0;
  UINT y = 0;
  if (fn && monitor && SUCCEEDED(fn(monitor, kEffectiveDpi, &x, &y)) && x > 0) return x;
  return screen_dpi();
}

int system_metric_for_dpi(int index, UINT dpi) {
  static const auto fn = find_function<MetricsForDpiFn>(L"user32.dll", "GetSystemMetricsForDpi");
  if (fn) return fn(index, dpi);
  return GetSystemMetrics(index);
}

HMONITOR primary_monitor() { return MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY); }

DWORD windows_build_number() {
  static const auto fn = find_function<RtlGetVersionFn>(L"ntdll.dll", "RtlGetVersion");
  OSVERSIONINFOW info{};
  // RtlGetVersion needs the structure's size beforehand; its status 0 means success.
  info.dwOSVersionInfoSize = sizeof info;
  if (fn && fn(&info) == 0) return info.dwBuildNumber;
  return 0;
}

}  // namespace harbor::platform::win32
