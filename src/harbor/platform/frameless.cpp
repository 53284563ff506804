/*
 * Turns window rectangles, pointer positions and DPI into hit codes, client areas and placements,
 * with no state and no window-system calls. A hit test first finds the resize bands a point lies
 * in, then looks the combination up in a 16-entry table, and the frameless test turns a result
 * that is no edge into "no answer of its own". The placement functions work in whole pixels, and
 * the last two convert values for the system.
 */
#include "harbor/platform/frameless.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace harbor::platform {

namespace {

// Indexed by left + 2 right + 4 top + 8 bottom.
constexpr std::array<HitCode, 16> edge_table = {
    HitCode::Transparent,  // none
    HitCode::Left,
    HitCode::Right,
    HitCode::Transparent,  // left and right
    HitCode::Top,
    HitCode::TopLeft,
    HitCode::TopRight,
    HitCode::Transparent,  // top, left and right
    HitCode::Bottom,
    HitCode::BottomLeft,
    HitCode::BottomRight,
    HitCode::Transparent,  // bottom, left and right
    HitCode::Transparent,  // top and bottom
    HitCode::Transparent,
    HitCode::Transparent,
    HitCode::Transparent,
};

static_assert(static_cast<int>(HitCode::TopLeft) == 13 && static_cast<int>(HitCode::BottomRight) == 17);

}  // namespace

// Relies on the edge codes being contiguous, 10 to 17; Transparent (-1) and Caption (2) fall
// outside.
bool is_edge(HitCode code) {
  const int value = static_cast<int>(code);
  return value >= static_cast<int>(HitCode::Left) && value <= static_cast<int>(HitCode::BottomRight);
}

// The near side is exclusive and the far side inclusive, so both bands have equal width: for
// bounds 0 to 100 and a band of 8, x = 0 to 7 is left and x = 92 to 99 is right.
EdgeBands edge_bands(Rect bounds, Point point, Size band) {
  return EdgeBands{
      .left = point.x < bounds.left + band.width,
      .right = point.x >= bounds.right - band.width,
      .top = point.y < bounds.top + band.height,
      .bottom = point.y >= bounds.bottom - band.height,
  };
}

HitCode resize_borders_hit_code(EdgeBands bands, bool top_only) {
  if (top_only) {
    return bands.top ? HitCode::Top : HitCode::Transparent;
  }
  // Left and top together give 1 | 4 = 5, which is TopLeft. Four bits cannot exceed 15, so the
  // lookup stays inside the table.
  const unsigned index = (bands.left ? 1U : 0U) | (bands.right ? 2U : 0U) | (bands.top ? 4U : 0U) |
                         (bands.bottom ? 8U : 0U);
  return edge_table[index];
}

HitCode resize_borders_hit_test(Rect child_window, Point screen_point, Size band, bool top_only) {
  return resize_borders_hit_code(edge_bands(child_window, screen_point, band), top_only);
}

BorderRegion resize_borders_region(Size client, Size band, bool top_only) {
  BorderRegion region;
  region.outer = Rect{0, 0, client.width, client.height};
  region.inner = top_only ? Rect{0, band.height, client.width, client.height}
                          : Rect{band.width, band.height, client.width - band.width, client.height - band.height};
  return region;
}

Size resize_borders_size(Size parent_client, bool parent_maximised) {
  return parent_maximised ? Size{0, 0} : parent_client;
}

std::optional<HitCode> frameless_hit_test(Point client_point, Size client, Size band, bool shadow) {
  if (shadow) {
    const bool in_top = client_point.y >= 0 && client_point.y <= band.height && client_point.x >= 0 &&
                        client_point.x <= client.width;
    if (in_top) {
      return HitCode::Top;
    }
    // With the shadow, the other three sides lie outside the client area, see
    // frameless_client_area, so the system answers for them.
    return std::nullopt;
  }
  const HitCode code =
      resize_borders_hit_test(Rect{0, 0, client.width, client.height}, client_point, band, /*top_only=*/false);
  if (is_edge(code)) {
    return code;
  }
  return std::nullopt;
}

Rect frameless_client_area(const ClientAreaInput& input) {
  if (input.maximised) {
    return input.work_area;
  }
  Rect area = input.proposed;
  if (input.shadow) {
    area.left += input.frame_thickness;
    area.right -= input.frame_thickness;
    area.bottom -= input.frame_thickness;
    area.top += input.top_inset;
  }
  return area;
}

int frameless_top_inset(std::uint32_t windows_build, std::uint32_t dpi) {
  if (windows_build < 22000) {
    return 0;
  }
  // At 144 DPI this is 1.5, which lround takes away from zero to 2.
  return static_cast<int>(std::lround(static_cast<double>(dpi) / 96.0));
}

Point center_in_work_area(Rect work_area, Size outer) {
  return Point{work_area.left + (work_area.width() - outer.width) / 2,
               work_area.top + (work_area.height() - outer.height) / 2};
}

Rect fit_in_work_area(Rect work_area, Point origin, Size outer, Size minimum) {
  const int width = std::max(std::min(outer.width, work_area.width()), minimum.width);
  const int height = std::max(std::min(outer.height, work_area.height()), minimum.height);
  // The lower bound is applied last, so it wins. In a work area from 0 to 1000, a width of 400 at
  // x = 900 moves to 600; a width of 1200 gives -200 and then 0.
  const int x = std::max(std::min(origin.x, work_area.right - width), work_area.left);
  const int y = std::max(std::min(origin.y, work_area.bottom - height), work_area.top);
  return Rect{x, y, x + width, y + height};
}

std::uint32_t to_physical(double logical, double scale) {
  const double value = std::round(logical * scale);
  if (!(value > 0.0)) {  // also NaN
    return 0;
  }
  // Converting a double beyond the target's range is undefined behaviour, so large values and
  // infinity are cut off before the cast.
  if (value >= 4294967295.0) {
    return 4294967295U;
  }
  return static_cast<std::uint32_t>(value);
}

// Going through 16 unsigned bits keeps a negative x from spilling its sign into y: (-1, 2) packs
// to 0x0002FFFF.
std::uint32_t pack_point(Point point) {
  const auto x = static_cast<std::uint16_t>(point.x);
  const auto y = static_cast<std::uint16_t>(point.y);
  return static_cast<std::uint32_t>(x) | (static_cast<std::uint32_t>(y) << 16);
}

}  // namespace harbor::platform
