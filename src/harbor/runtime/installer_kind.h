// The installer-kind marker: 27 bytes in the program's data that the packaging step
// rewrites; the last three name the kind of installer that installed the program.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace harbor {

inline constexpr std::string_view kInstallerKindPrefix = "HARBOR__BUNDLE_TYPE_VAR_";

/// The kind's name for a marker text: "deb", "rpm", "appimage", "unknown" (also for any
/// marker of another length or text), "msi", "nsis".
std::string installer_kind_name(std::string_view marker);

/// The marker as this executable carries it.
std::string installer_kind_marker();

/// The name of this executable's installer kind, or nothing when the marker names none.
std::optional<std::string> installer_kind();

}  // namespace harbor
