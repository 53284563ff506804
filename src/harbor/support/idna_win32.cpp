#include <windows.h>

#include "harbor/support/idna.h"
#include "harbor/support/utf.h"

namespace harbor::support {
namespace {

static_assert(sizeof(wchar_t) == sizeof(char16_t));

std::string system_error_text(DWORD code) {
  wchar_t* buffer = nullptr;
  const DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                 nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::u16string text = n && buffer ? std::u16string(reinterpret_cast<const char16_t*>(buffer), n) : u"unknown error";
  if (buffer) LocalFree(buffer);
  while (!text.empty() && (text.back() == u'\n' || text.back() == u'\r' || text.back() == u'.')) text.pop_back();
  return utf16_to_utf8(text);
}

}  // namespace

Result<std::string> idna_to_ascii(std::string_view domain) {
  // A NUL fails here as it does in an ASCII domain, whatever IdnToAscii would make of it.
  if (domain.find('\0') != std::string_view::npos) return make_error("domain to ASCII failed: NUL in the domain");
  const std::u16string input = utf8_to_utf16(domain);
  const auto* in = reinterpret_cast<const wchar_t*>(input.data());
  const DWORD flags = 0;  // no IDN_ALLOW_UNASSIGNED: UTS #46 refuses unassigned code points
  const int n = IdnToAscii(flags, in, static_cast<int>(input.size()), nullptr, 0);
  if (n <= 0) return make_error("domain to ASCII failed: " + system_error_text(GetLastError()));
  std::u16string output(static_cast<std::size_t>(n), u'\0');
  if (IdnToAscii(flags, in, static_cast<int>(input.size()), reinterpret_cast<wchar_t*>(output.data()), n) != n) {
    return make_error("domain to ASCII failed: " + system_error_text(GetLastError()));
  }
  return utf16_to_utf8(output);
}

std::string_view idna_library_name() { return "IdnToAscii"; }

}  // namespace harbor::support
