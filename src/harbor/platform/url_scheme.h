// The current user's handler record of a URL scheme.
// Windows: HKEY_CURRENT_USER\Software\Classes\<scheme> (gtk: see docs/deep-links.md, an
// XDG desktop entry made the default handler of x-scheme-handler/<scheme>).
#pragma once

#include <string>
#include <vector>

#include "harbor/support/result.h"

namespace harbor::platform {

/// The program's own executable path as UTF-8 text (U+FFFD for what cannot be
/// represented), a droppable verbatim prefix removed.
Result<std::string> plain_executable_path();

/// The scheme is a checked URL scheme name; callers refuse any other text first, so no
/// caller picks a registry path or a file name.
/// Makes this executable the current user's handler of `scheme`; `identifier` names it.
Result<void> register_url_scheme(const std::string& scheme, const std::string& identifier);
/// Removes the scheme's handler records; a scheme never registered is no error.
Result<void> unregister_url_scheme(const std::string& scheme, const std::string& identifier);
/// True when the scheme's registered command line is the one register would write now.
Result<bool> is_url_scheme_registered(const std::string& scheme, const std::string& identifier);

}  // namespace harbor::platform
