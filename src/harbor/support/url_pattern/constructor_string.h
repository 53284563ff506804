// The constructor string parser.
#pragma once

#include <string_view>

#include "harbor/support/url_pattern.h"

namespace harbor::support::url_pattern {

/// The components of a constructor string, as an init; a PatternError when it does not parse.
UrlPatternInit parse_constructor_string(std::string_view input);

}  // namespace harbor::support::url_pattern
