// ResizeBorders: the child window that gives a frameless window its resize edges above the
// web view, which otherwise covers the whole client area and takes every pointer event.
#pragma once

#include <windows.h>

#include "harbor/platform/frameless.h"

namespace harbor::platform::win32 {

/// Class name and window name of the child; at most one per parent, found again by both.
inline constexpr wchar_t kResizeBordersClass[] = L"harbor-resize-borders";
/// Id of the parent's subclass that makes the child follow the parent's size.
inline constexpr UINT_PTR kResizeBordersSubclassId = 1025;
/// Sets the top-only flag: first parameter non-zero means top only.
inline constexpr UINT kSetResizeTopOnly = WM_USER + 100;  // 1124

/// Creates the child over the parent's client area unless the parent has one already.
void attach_resize_borders(HWND parent, bool top_only);
/// Destroys the child and the parent's subclass.
void detach_resize_borders(HWND parent);
/// Reshapes the child and hands the new flag to the parent's subclass and to the child.
void set_resize_borders_top_only(HWND parent, bool top_only);

/// The parent's child, or nullptr.
HWND find_resize_borders(HWND parent);

/// The band widths at a DPI: SM_CXFRAME wide, SM_CYFRAME high.
Size resize_band_at_dpi(UINT dpi);

/// Gives the child the region of its bands for a client size.
void shape_resize_borders(HWND child, int width, int height, bool top_only);

}  // namespace harbor::platform::win32
