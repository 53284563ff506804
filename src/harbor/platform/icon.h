// The default window icon, read from the program's own icon images.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "harbor/shared/icon_image.h"

namespace harbor::platform {

/// The log target of icon loading (the framework's image module).
inline constexpr char kImageLogTarget[] = "harbor::image";

/// The start of the warning logged when the icon cannot be loaded; the error's text follows.
inline constexpr char kDefaultIconWarning[] = "failed to load the default window icon from the application icon resource: ";

/// The program's default window icon, or nothing (with one warning under kImageLogTarget).
/// Windows: icon group 32512 of the executable at the system's large-icon size (32 where
/// the system reports less than 1). Linux: the 32 x 32 image of the icon set the program
/// carries (embedded_icon_images), decoded with gdk-pixbuf. Never fails outward.
std::optional<IconImage> load_default_window_icon();

/// One PNG file of the program's icon set.
struct EmbeddedIcon {
  std::uint32_t size;  // width and height
  std::span<const std::uint8_t> png;
};

/// The icon set compiled into the program (Linux builds), in the order of the Windows icon
/// group. Defined by the application: its build generates the definition from icons/.
std::span<const EmbeddedIcon> embedded_icon_images();

}  // namespace harbor::platform
