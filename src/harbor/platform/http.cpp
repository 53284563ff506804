/*
 * Finds response headers by name and standard reason phrases by status code, both with a plain
 * search from the front.
 */
#include "harbor/platform/http.h"

#include <algorithm>
#include <array>

namespace harbor::platform {

namespace {
// Compares without regard to ASCII case and without the locale. The size check comes first because
// std::equal reads as many characters from `b` as `a` has. Adding 32 turns 'A' (65) into 'a' (97);
// other bytes must match exactly.
bool iequals(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
           return lower(x) == lower(y);
         });
}
}  // namespace

// The pointer leads into `headers`, so it holds only while that list is unchanged.
const std::string* HttpResponseHead::find(std::string_view name) const {
  for (const auto& [key, value] : headers)
    if (iequals(key, name)) return &value;
  return nullptr;
}

// The returned view refers to a string literal and stays valid for the whole run. A code outside
// the table, such as 418, gives "".
std::string_view http_reason_phrase(int status) {
  // The array size must grow with the list: one entry too many does not compile.
  static constexpr std::array<std::pair<int, std::string_view>, 40> kReasons{{
      {100, "Continue"}, {101, "Switching Protocols"}, {200, "OK"}, {201, "Created"}, {202, "Accepted"},
      {203, "Non-Authoritative Information"}, {204, "No Content"}, {205, "Reset Content"}, {206, "Partial Content"},
      {300, "Multiple Choices"}, {301, "Moved Permanently"}, {302, "Found"}, {303, "See Other"},
      {304, "Not Modified"}, {307, "Temporary Redirect"}, {308, "Permanent Redirect"}, {400, "Bad Request"},
      {401, "Unauthorized"}, {403, "Forbidden"}, {404, "Not Found"}, {405, "Method Not Allowed"},
      {406, "Not Acceptable"}, {407, "Proxy Authentication Required"}, {408, "Request Timeout"}, {409, "Conflict"},
      {410, "Gone"}, {411, "Length Required"}, {412, "Precondition Failed"}, {413, "Payload Too Large"},
      {414, "URI Too Long"}, {415, "Unsupported Media Type"}, {416, "Range Not Satisfiable"},
      {429, "Too Many Requests"}, {500, "Internal Server Error"}, {501, "Not Implemented"}, {502, "Bad Gateway"},
      {503, "Service Unavailable"}, {504, "Gateway Timeout"}, {505, "HTTP Version Not Supported"},
      {511, "Network Authentication Required"}}};
  for (auto [code, text] : kReasons)
    if (code == status) return text;
  return "";
}

}  // namespace harbor::platform
