// Canonicalisation of component values through the URL parser. Each function throws a
// PatternError where the URL parser refuses the value.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "harbor/support/scheme.h"

namespace harbor::support::url_pattern {

std::string canonicalize_protocol(std::string_view value);
std::string canonicalize_username(std::string_view value);
std::string canonicalize_password(std::string_view value);
std::string canonicalize_hostname(std::string_view value);
std::string canonicalize_ipv6_hostname(std::string_view value);
/// Drops the port when it is `protocol`'s default.
std::string canonicalize_port(std::string_view value, std::optional<std::string_view> protocol);
std::string canonicalize_port_only(std::string_view value);
std::string canonicalize_pathname(std::string_view value);
std::string canonicalize_opaque_pathname(std::string_view value);
std::string canonicalize_search(std::string_view value);
std::string canonicalize_hash(std::string_view value);


}  // namespace harbor::support::url_pattern
