// The standard Windows command-line rules (as CommandLineToArgvW reads them).
#pragma once

#include <string>
#include <string_view>

namespace harbor::support {

/// One argument quoted so that the standard rules read it back unchanged: as it is when
/// it holds no blank, tab, newline or double quote (and is not empty), else in double
/// quotes with each quote and the backslashes before a quote (or the end) doubled.
std::string quote_command_line_argument(std::string_view argument);

}  // namespace harbor::support
