// The default window icon on Linux: the 32 x 32 image of the icon set compiled into the
// program, the size Windows loads at its default large-icon metric.
#include <gdk-pixbuf/gdk-pixbuf.h>

#include <cstring>
#include <memory>
#include <string>

#include "harbor/platform/icon.h"
#include "harbor/support/result.h"
#include "harbor/support/log.h"

namespace harbor::platform {
namespace {

constexpr std::uint32_t kDefaultIconSize = 32;

// The result is tightly packed RGBA, four bytes a pixel with no row padding, whatever row layout
// gdk-pixbuf chose.
Result<IconImage> decode_png(std::span<const std::uint8_t> png) {
  std::unique_ptr<GdkPixbufLoader, decltype(&g_object_unref)> loader(gdk_pixbuf_loader_new_with_type("png", nullptr),
                                                                     &g_object_unref);
  if (!loader) return Error{"no PNG loader in gdk-pixbuf"};
  GError* error = nullptr;
  // Closing tells the loader that the data has ended, so the pixbuf is complete only afterwards. A
  // failed write skips the close, so at most one of the two calls sets the error.
  if (!gdk_pixbuf_loader_write(loader.get(), png.data(), png.size(), &error) ||
      !gdk_pixbuf_loader_close(loader.get(), &error)) {
    // The message is copied before g_error_free releases it.
    std::string text = error ? error->message : "the PNG data cannot be decoded";
    if (error) g_error_free(error);
    return Error{text};
  }
  GdkPixbuf* pixbuf = gdk_pixbuf_loader_get_pixbuf(loader.get());  // owned by the loader
  if (!pixbuf || gdk_pixbuf_get_bits_per_sample(pixbuf) != 8 || gdk_pixbuf_get_colorspace(pixbuf) != GDK_COLORSPACE_RGB)
    return Error{"the PNG is not 8-bit RGB"};

  const int width = gdk_pixbuf_get_width(pixbuf);
  const int height = gdk_pixbuf_get_height(pixbuf);
  const int stride = gdk_pixbuf_get_rowstride(pixbuf);
  const int channels = gdk_pixbuf_get_n_channels(pixbuf);
  const bool alpha = gdk_pixbuf_get_has_alpha(pixbuf);
  const guint8* pixels = gdk_pixbuf_read_pixels(pixbuf);

  IconImage image;
  image.width = static_cast<std::uint32_t>(width);
  image.height = static_cast<std::uint32_t>(height);
  image.rgba.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4);
  for (int y = 0; y < height; ++y) {
    // Source rows are stepped by stride because they may be padded: 33 RGB pixels take 99 bytes,
    // which can sit in a 100-byte row, while the output row is exactly 132 bytes.
    const guint8* row = pixels + static_cast<std::ptrdiff_t>(y) * stride;
    std::uint8_t* out = image.rgba.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(width) * 4;
    for (int x = 0; x < width; ++x) {
      const guint8* p = row + x * channels;
      out[x * 4 + 0] = p[0];
      out[x * 4 + 1] = p[1];
      out[x * 4 + 2] = p[2];
      // Without alpha a pixel has three bytes, so p[3] would be the next pixel's red, or lie past
      // the end of the last row.
      out[x * 4 + 3] = alpha ? p[3] : 255;
    }
  }
  return image;
}

}  // namespace

// The first image of the wanted size decides the result: if it fails to decode, a warning is
// logged and no later entry is tried.
std::optional<IconImage> load_default_window_icon() {
  for (const EmbeddedIcon& icon : embedded_icon_images()) {
    if (icon.size != kDefaultIconSize) continue;
    auto image = decode_png(icon.png);
    if (!image) {
      log::warn(kImageLogTarget, kDefaultIconWarning + image.error().message);
      return std::nullopt;
    }
    return std::move(image).value();
  }
  log::warn(kImageLogTarget, std::string(kDefaultIconWarning) + "the program carries no 32 x 32 icon image");
  return std::nullopt;
}

}  // namespace harbor::platform
