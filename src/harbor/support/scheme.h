// The URL Standard's special schemes and their default ports, in one table.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace harbor::support {

struct SpecialScheme {
  std::string_view name;
  std::optional<std::uint16_t> default_port;  // none for "file"
};

inline constexpr SpecialScheme kSpecialSchemes[] = {
    {"ftp", 21}, {"file", std::nullopt}, {"http", 80}, {"https", 443}, {"ws", 80}, {"wss", 443},
};

/// The table's row of `scheme` (lower case, without ":"), or nullptr.
constexpr const SpecialScheme* find_special_scheme(std::string_view scheme) {
  for (const SpecialScheme& s : kSpecialSchemes)
    if (s.name == scheme) return &s;
  return nullptr;
}

constexpr bool is_special_scheme(std::string_view scheme) { return find_special_scheme(scheme) != nullptr; }

}  // namespace harbor::support
