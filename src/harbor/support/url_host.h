// The URL Standard's host parser and domain to ASCII, apart from the URL state machine.
#pragma once

#include <string>
#include <string_view>

#include "harbor/support/result.h"

namespace harbor::support::url_detail {

/// The host parser; returns the serialised host, or the validation error's name.
Result<std::string> parse_host(std::string_view input, bool is_opaque);

}  // namespace harbor::support::url_detail
