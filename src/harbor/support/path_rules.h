// Path texts taken apart and computed on by one platform's rules, without touching the file
// system: Windows rules (drive, UNC, device and verbatim prefixes, both separators) and
// POSIX rules. Both sets run on every host, so each is tested everywhere.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "harbor/support/result.h"

namespace harbor::support::paths {

enum class Style { Windows, Posix };

/// The rules of the host the program was built for.
#ifdef _WIN32
inline constexpr Style kHostStyle = Style::Windows;
#else
inline constexpr Style kHostStyle = Style::Posix;
#endif

enum class PrefixKind {
  Verbatim,      // \\?\name
  VerbatimUnc,   // \\?\UNC\server\share
  VerbatimDisk,  // \\?\C:
  Device,        // \\.\name
  Unc,           // \\server\share
  Disk,          // C:
};

enum class ComponentKind { Prefix, Root, CurDir, ParentDir, Name };

/// One component and where it stands in the text.
struct Component {
  ComponentKind kind;
  std::string_view text;
  std::size_t end = 0;  // offset just past the component in the parsed text
  PrefixKind prefix = PrefixKind::Disk;  // for kind Prefix
};

/// The components of `path`: the prefix, the root, then "." (only at the very start, or
/// anywhere in a verbatim path), ".." and names; empty pieces are skipped.
std::vector<Component> components(std::string_view path, Style style);

/// The path's separator and list delimiter ("\" and ";", or "/" and ":").
char separator(Style style);
char delimiter(Style style);
bool is_separator(char c, Style style);

/// True when the path names the same place from any current directory: a UNC, device or
/// verbatim prefix, or a drive followed by a separator (Windows); a leading "/" (POSIX).
bool is_absolute(std::string_view path, Style style);

/// `path` joined onto `base`: an absolute `path` or one with a prefix replaces the base,
/// one that starts with a separator keeps only the base's prefix, any other follows the
/// base after a separator (none after an empty base, a separator, or a bare drive).
std::string join_onto(std::string_view base, std::string_view path, Style style);

/// A path that starts with "\\?\C:\" without the verbatim part, when the shorter form
/// names the same file (names valid for the Win32 layer, no device names); else the path.
std::string simplified(std::string path, Style style);

/// Components rebuilt: the prefix stays, the root becomes one separator, "." goes, ".."
/// takes back the last name (never the root or prefix) or goes itself.
std::string normalize_components(std::string_view path, Style style);

/// The normalize command: normalize_components, simplified, with "." and ".." for empty
/// results and a trailing separator kept.
std::string normalize(std::string_view path, Style style);

/// The join command: the elements concatenated with separators, normalized, "." for none.
std::string join(const std::vector<std::string>& parts, Style style);

/// `path` joined onto `base` without leaving it: "." goes, ".." takes back only names that
/// `path` itself added. An absolute `path` (or one with a prefix) is answered unchanged.
std::string join_within(std::string_view base, std::string_view path, Style style);

/// The resolve command's work on a given current directory.
std::string resolve(std::string_view current_dir, const std::vector<std::string>& parts, Style style);

/// The path without its last component; fails "path does not have a parent".
Result<std::string> dirname(std::string_view path, Style style);
/// The last name's extension without its dot; fails "path does not have an extension".
Result<std::string> extname(std::string_view path, Style style);
/// The last name, `ext` cut from its end when it ends with it; fails "path does not have a basename".
Result<std::string> basename(std::string_view path, const std::optional<std::string>& ext, Style style);

/// The resource path of `path`: its components rebuilt as a relative path under `root`
/// ("_root_" for the root, "_up_" for each "..", prefix and "." dropped).
std::string resource_path(std::string_view root, std::string_view path, Style style);

/// The external binary `name` beside `executable_dir`: joined within it, with the extension
/// "exe" on Windows rules (an existing other extension replaced).
std::string external_binary(std::string_view executable_dir, std::string_view name, Style style);

/// True when `name` is one of AUX, NUL, PRN, CON, COM1-COM9, LPT1-LPT9 (any case), after the
/// last dot and trailing dots and spaces are taken off.
bool is_reserved_device_name(std::string_view name);

}  // namespace harbor::support::paths
