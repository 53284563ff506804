// Percent-decoding as the URL Standard defines it: "%" and two hex digits become that byte;
// any other "%" stays as it is.
#pragma once

#include <string>
#include <string_view>

namespace harbor::support {

/// The bytes of `input` with each "%XX" decoded; the result need not be UTF-8.
std::string percent_decode(std::string_view input);

}  // namespace harbor::support
