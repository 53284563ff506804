// Geometry of a window without a system frame: the resize bands, their hit codes, the
// client area and the centred placement. Pure arithmetic, shared by the Win32 window
// procedures and the GTK edge bands, so one table-driven test covers both backends.
#pragma once

#include <cstdint>
#include <optional>

namespace harbor::platform {

/// Hit-test answers. The values are those of the Win32 HT* codes, so the Win32 backend
/// returns them unchanged from WM_NCHITTEST.
enum class HitCode : int {
  Transparent = -1,  // HTTRANSPARENT
  Nowhere = 0,       // HTNOWHERE
  Client = 1,        // HTCLIENT
  Caption = 2,       // HTCAPTION
  Left = 10,         // HTLEFT
  Right = 11,        // HTRIGHT
  Top = 12,          // HTTOP
  TopLeft = 13,      // HTTOPLEFT
  TopRight = 14,     // HTTOPRIGHT
  Bottom = 15,       // HTBOTTOM
  BottomLeft = 16,   // HTBOTTOMLEFT
  BottomRight = 17,  // HTBOTTOMRIGHT
};

/// True for the eight edge and corner codes, the ones that start a sizing loop.
bool is_edge(HitCode code);

struct Point {
  int x = 0;
  int y = 0;
  friend bool operator==(const Point&, const Point&) = default;
};

/// A rectangle as Win32 keeps it: right and bottom are one past the last pixel.
struct Rect {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;
  int width() const { return right - left; }
  int height() const { return bottom - top; }
  friend bool operator==(const Rect&, const Rect&) = default;
};

struct Size {
  int width = 0;
  int height = 0;
  friend bool operator==(const Size&, const Size&) = default;
};

/// Which resize bands a point lies in. Several may be set at once (corners, and a window
/// narrower or lower than two bands).
struct EdgeBands {
  bool left = false;
  bool right = false;
  bool top = false;
  bool bottom = false;
  friend bool operator==(const EdgeBands&, const EdgeBands&) = default;
};

/// The bands of `point` against `bounds`, with bands `band.width` wide at the left and right
/// and `band.height` high at the top and bottom (SM_CXFRAME / SM_CYFRAME):
/// left = x < left + W, right = x >= right - W, top = y < top + H, bottom = y >= bottom - H.
/// Only the coordinate of each band is compared; a point outside `bounds` still lands in
/// the band it is beyond, as the system's own rule does.
EdgeBands edge_bands(Rect bounds, Point point, Size band);

/// The code for a band combination: index = left + 2 right + 4 top + 8 bottom into the
/// edge table; combinations that are not one edge or corner (none, left and right, top and
/// bottom) are transparent. With `top_only`, the top band alone counts: Top inside it (also
/// within the left and right bands), else Transparent.
HitCode resize_borders_hit_code(EdgeBands bands, bool top_only);

/// edge_bands followed by resize_borders_hit_code: the ResizeBorders child's WM_NCHITTEST and
/// WM_NCLBUTTONDOWN answer for a screen point against the child's window rectangle.
HitCode resize_borders_hit_test(Rect child_window, Point screen_point, Size band, bool top_only);

/// The ResizeBorders child's window region: `outer` minus `inner`, for a child of the given
/// client size. inner is (W, H, width - W, height - H), or (0, H, width, height) when top-only.
struct BorderRegion {
  Rect outer;
  Rect inner;
};
BorderRegion resize_borders_region(Size client, Size band, bool top_only);

/// The size the ResizeBorders child follows: the parent's client size, or 0 x 0 while the
/// parent is maximised (no resize borders then).
Size resize_borders_size(Size parent_client, bool parent_maximised);

/// The frameless window's own hit test for a point in client coordinates, when the pointer
/// is over no child. nullopt means "the system's default answer".
/// With the shadow on: Top for 0 <= y <= H and 0 <= x <= client width (both ends included).
/// With the shadow off: the four-edge table over the client rectangle.
std::optional<HitCode> frameless_hit_test(Point client_point, Size client, Size band, bool shadow);

/// Inputs of frameless_client_area (WM_NCCALCSIZE of a window without decorations).
struct ClientAreaInput {
  Rect proposed;            // the window rectangle the system proposes
  bool maximised = false;
  Rect work_area;           // the work area of the window's monitor
  bool shadow = false;
  int frame_thickness = 0;  // SM_CXFRAME + SM_CXPADDEDBORDER at the window's DPI
  int top_inset = 0;        // frameless_top_inset
};

/// The client rectangle: the whole window, or the work area while maximised; with the
/// shadow on (and not maximised) inset by the frame thickness at the left, right and
/// bottom and by `top_inset` at the top, so those strips stay the system's sizing frame.
Rect frameless_client_area(const ClientAreaInput& input);

/// The top inset with the shadow on: round(dpi / 96) on Windows builds 22000 and later, else 0.
int frameless_top_inset(std::uint32_t windows_build, std::uint32_t dpi);

/// The top-left corner that centres an outer size in a work area (integer division in
/// physical pixels): x = left + (width - w) / 2, y = top + (height - h) / 2.
Point center_in_work_area(Rect work_area, Size outer);

/// The first placement of a window in a work area: the outer size is cut to the work area
/// but not below `minimum`, then the top-left corner is moved so that as much of the window
/// as fits lies inside (the top-left corner wins when the window is still larger).
Rect fit_in_work_area(Rect work_area, Point origin, Size outer, Size minimum);

/// A logical length in physical pixels: round(logical x scale), limited to 0...4294967295.
std::uint32_t to_physical(double logical, double scale);

/// A screen point packed as WM_NCLBUTTONDOWN's second parameter: x in the low 16 bits,
/// y in the high 16 bits (each as a 16-bit two's complement value).
std::uint32_t pack_point(Point point);

}  // namespace harbor::platform
