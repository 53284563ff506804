// URLPatternInit processing.
#pragma once

#include <string>
#include <string_view>

#include "harbor/support/url_pattern.h"

namespace harbor::support::url_pattern {

/// Pattern: the init of a pattern (values stay pattern strings); Url: the init of an
/// input (values are canonicalised).
enum class InitType { Pattern, Url };

/// "Process a URLPatternInit": `init` applied over `defaults` and its base URL.
UrlPatternInit process_init(const UrlPatternInit& init, InitType type, const UrlPatternInit& defaults);
/// A search or hash without its leading "?" or "#".
std::string strip_component_prefix(std::string_view value);
bool hostname_is_ipv6(std::string_view input);

}  // namespace harbor::support::url_pattern
