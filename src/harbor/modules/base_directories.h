// The application's path resolver: the folders of the path module's directory codes, and
// the base-directory variables ("$HOME", "$APPDATA", ...) that name them in path patterns.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "harbor/support/result.h"

namespace harbor::modules {

/// The number of directory codes: 1 to kDirectoryCodeCount are known.
inline constexpr std::uint16_t kDirectoryCodeCount = 23;

/// The folder of a directory code (1 to kDirectoryCodeCount) for the application
/// `identifier`, as the system gives it now; "unknown path" when it names none here.
Result<std::string> base_directory(std::uint16_t code, const std::string& identifier);

/// True for code 11, the resource directory, whose joined paths are rewritten.
bool is_resource_directory(std::uint16_t code);

/// The directory code of a base-directory variable, given without its "$" ("HOME").
std::optional<std::uint16_t> base_directory_variable(std::string_view name);

}  // namespace harbor::modules
