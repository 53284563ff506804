#include <idn2.h>

#include <cstdlib>

#include "harbor/support/idna.h"

namespace harbor::support {

Result<std::string> idna_to_ascii(std::string_view domain) {
  // The library reads a C string: a NUL would end the domain early and drop the rest.
  if (domain.find('\0') != std::string_view::npos) return make_error("domain to ASCII failed: NUL in the domain");
  const std::string input(domain);
  char* output = nullptr;
  const int rc = idn2_to_ascii_8z(input.c_str(), &output, IDN2_NONTRANSITIONAL);
  if (rc != IDN2_OK) return make_error(std::string("domain to ASCII failed: ") + idn2_strerror(rc));
  std::string result(output);
  idn2_free(output);
  return result;
}

std::string_view idna_library_name() { return "libidn2"; }

}  // namespace harbor::support
