/*
 * Turns a module's icon resource into RGBA pixels: the icon is loaded, split into colour and mask
 * bitmaps, and read through GetDIBits. Alpha is settled while the bytes are still in BGRA order,
 * and red and blue are swapped last. A failure leaves early with an error while IconParts releases
 * the handles obtained so far, and the outer functions turn that error into a warning and no icon.
 */
#include <windows.h>

#include <cstdint>
#include <vector>

#include "harbor/platform/icon.h"
#include "harbor/platform/win32/icon_resource.h"
#include "harbor/platform/win32/wide.h"
#include "harbor/support/log.h"

namespace harbor::platform {
namespace win32 {
namespace {

Error last_error(const char* call) { return Error{std::string(call) + " failed: " + system_error_text(GetLastError())}; }

// Reads a bitmap as 32-bit pixels, rows top to bottom.
Result<std::vector<std::uint8_t>> read_bitmap_rows(HDC dc, HBITMAP bitmap, LONG width, LONG height) {
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = -height;  // top-down
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  // At 32 bits a row takes width * 4 bytes, already a multiple of the four GetDIBits aligns to, so
  // there is no padding: 32 x 32 gives 4096 bytes.
  std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4);
  const int rows = GetDIBits(dc, bitmap, 0, static_cast<UINT>(height), pixels.data(), &info, DIB_RGB_COLORS);
  if (rows != height) {
    return rows == 0 ? last_error("GetDIBits") : Error{"GetDIBits read " + std::to_string(rows) + " of " +
                                                        std::to_string(height) + " rows"};
  }
  return pixels;
}

// Owns what GetIconInfo and LoadImageW hand out.
struct IconParts {
  HICON icon = nullptr;
  ICONINFO info{};
  HDC dc = nullptr;
  ~IconParts() {
    if (dc) ReleaseDC(nullptr, dc);
    // GetIconInfo creates both bitmaps for the caller, so destroying the icon does not free them.
    if (info.hbmColor) DeleteObject(info.hbmColor);
    if (info.hbmMask) DeleteObject(info.hbmMask);
    if (icon) DestroyIcon(icon);
  }
};

}  // namespace

Result<IconImage> read_icon_resource(HMODULE module, int metric_cx, int metric_cy) {
  const int cx = metric_cx < 1 ? 32 : metric_cx;
  const int cy = metric_cy < 1 ? 32 : metric_cy;

  IconParts parts;
  parts.icon = static_cast<HICON>(LoadImageW(module, MAKEINTRESOURCEW(kApplicationIconId), IMAGE_ICON, cx, cy,
                                             LR_DEFAULTCOLOR));
  if (!parts.icon) return last_error("LoadImageW");
  if (!GetIconInfo(parts.icon, &parts.info)) return last_error("GetIconInfo");
  // A black-and-white icon has no colour bitmap: its mask holds both halves, one above the other,
  // and is refused here.
  if (!parts.info.hbmColor) return Error{"the icon has no colour bitmap"};

  BITMAP color{};
  if (!GetObjectW(parts.info.hbmColor, sizeof color, &color)) return last_error("GetObjectW");
  const LONG width = color.bmWidth;
  const LONG height = color.bmHeight;
  if (width <= 0 || height <= 0) return Error{"the icon's colour bitmap is empty"};

  parts.dc = GetDC(nullptr);
  if (!parts.dc) return last_error("GetDC");
  auto pixels = read_bitmap_rows(parts.dc, parts.info.hbmColor, width, height);
  if (!pixels) return pixels.take_error();
  std::vector<std::uint8_t>& rgba = *pixels;

  bool any_alpha = false;
  // Byte 3 of each pixel is its alpha. One value other than 0 is enough to accept the channel;
  // used as it is, an all-zero channel would make the icon invisible.
  for (std::size_t i = 3; i < rgba.size(); i += 4) {
    if (rgba[i] != 0) {
      any_alpha = true;
      break;
    }
  }
  if (!any_alpha) {
    // An icon without alpha: the AND mask says where it is transparent (1) or opaque (0).
    if (!parts.info.hbmMask) return Error{"the icon has no alpha and no mask"};
    auto mask = read_bitmap_rows(parts.dc, parts.info.hbmMask, width, height);
    if (!mask) return mask.take_error();
    // The 1-bit mask was expanded to 32-bit pixels, black for a clear bit and white for a set one,
    // so the first byte tells: 0 gives alpha 255, and 255 gives alpha 0.
    for (std::size_t i = 0; i < rgba.size(); i += 4) rgba[i + 3] = (*mask)[i] == 0 ? 255 : 0;
  }
  for (std::size_t i = 0; i < rgba.size(); i += 4) std::swap(rgba[i], rgba[i + 2]);  // BGRA -> RGBA

  IconImage image;
  image.rgba = std::move(rgba);
  image.width = static_cast<std::uint32_t>(width);
  image.height = static_cast<std::uint32_t>(height);
  return image;
}

std::optional<IconImage> load_window_icon_from(HMODULE module, int metric_cx, int metric_cy) {
  auto image = read_icon_resource(module, metric_cx, metric_cy);
  if (!image) {
    log::warn(kImageLogTarget, kDefaultIconWarning + image.error().message);
    return std::nullopt;
  }
  return std::move(image).value();
}

}  // namespace win32

std::optional<IconImage> load_default_window_icon() {
  return win32::load_window_icon_from(GetModuleHandleW(nullptr), GetSystemMetrics(SM_CXICON),
                                      GetSystemMetrics(SM_CYICON));
}

}  // namespace harbor::platform
