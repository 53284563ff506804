// The regular expression of a part list.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "harbor/support/url_pattern/parser.h"

namespace harbor::support::url_pattern {

/// The regular expression of a part list, in a form std::regex (ECMAScript) accepts;
/// `groups` receives the submatch index of each named part.
std::string generate_regexp(const std::vector<Part>& parts, const Options& options, std::vector<std::size_t>& groups);

}  // namespace harbor::support::url_pattern
