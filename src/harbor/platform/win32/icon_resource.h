// Reading an icon resource into an IconImage: the steps of load_default_window_icon with the
// module and the system's icon metrics as parameters, so tests can give other values.
#pragma once

#include <windows.h>

#include <optional>

#include "harbor/shared/icon_image.h"
#include "harbor/support/result.h"

namespace harbor::platform::win32 {

/// The id of the application's icon group (the value of IDI_APPLICATION).
inline constexpr WORD kApplicationIconId = 32512;

/// Loads icon group kApplicationIconId of `module` at metric_cx x metric_cy (a value below 1
/// becomes 32), as RGBA rows top to bottom. A colour bitmap without any alpha takes its
/// transparency from the mask. The error carries the failing call and the system's text.
Result<IconImage> read_icon_resource(HMODULE module, int metric_cx, int metric_cy);

/// read_icon_resource, with a failure turned into nothing and one warning under the image module.
std::optional<IconImage> load_window_icon_from(HMODULE module, int metric_cx, int metric_cy);

}  // namespace harbor::platform::win32
