// Domain to ASCII through the system's IDNA library (libidn2 on Linux, IdnToAscii on
// Windows); CMake compiles the one of the build's system (idna_linux.cpp, idna_win32.cpp).
// url.cpp handles plain ASCII hosts itself and calls this for the rest.
#pragma once

#include <string>
#include <string_view>

#include "harbor/support/result.h"

namespace harbor::support {

/// UTS #46 ToASCII of a well-formed UTF-8 domain, non-transitional, without the STD3
/// rules (the caller checks those on the result when it wants them). Error when the
/// library rejects the domain.
Result<std::string> idna_to_ascii(std::string_view domain);

/// Name of the library behind idna_to_ascii ("libidn2", "IdnToAscii"); their results
/// differ at the edges, so conformance data is kept per library.
std::string_view idna_library_name();

}  // namespace harbor::support

namespace harbor::platform {
// The host code in url.cpp still names these by their earlier namespace.
using support::idna_library_name;
using support::idna_to_ascii;
}  // namespace harbor::platform
