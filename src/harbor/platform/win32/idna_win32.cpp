#include <windows.h>

#include "harbor/platform/idna.h"
#include "harbor/platform/win32/wide.h"

namespace harbor::platform {

Result<std::string> idna_to_ascii(std::string_view domain) {
  // A NUL fails here as it does in an ASCII domain, whatever IdnToAscii would make of it.
  if (domain.find('\0') != std::string_view::npos) return make_error("domain to ASCII failed: NUL in the domain");
  const std::wstring input = win32::widen(domain);
  const DWORD flags = 0;  // no IDN_ALLOW_UNASSIGNED: UTS #46 refuses unassigned code points
  const int n = IdnToAscii(flags, input.data(), static_cast<int>(input.size()), nullptr, 0);
  if (n <= 0) return make_error("domain to ASCII failed: " + win32::system_error_text(GetLastError()));
  std::wstring output(static_cast<std::size_t>(n), L'\0');
  if (IdnToAscii(flags, input.data(), static_cast<int>(input.size()), output.data(), n) != n) {
    return make_error("domain to ASCII failed: " + win32::system_error_text(GetLastError()));
  }
  return win32::narrow(output);
}

std::string_view idna_library_name() { return "IdnToAscii"; }

}  // namespace harbor::platform
