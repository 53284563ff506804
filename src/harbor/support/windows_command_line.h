// Windows command-line rules: quoting one argument for CommandLineToArgvW-style readers,
// and escaping an argument inside an msiexec property value.
#pragma once

#include <string>
#include <string_view>

namespace harbor::support {

/// Wraps an empty argument, or one holding a blank, a TAB or a "/", in double quotes; a
/// quote inside becomes \" with the backslashes before it doubled; backslashes that end
/// a wrapped argument are doubled.
std::string quote_windows_argument(std::string_view argument);

/// One argument inside an msiexec property value: "" becomes four quotes; one without
/// blanks and quotes stays; else quotes are doubled twice over and the argument is put
/// between two pairs of quotes ("-name=" keeps its name outside them).
std::string escape_msi_property_argument(std::string_view argument);

}  // namespace harbor::support
