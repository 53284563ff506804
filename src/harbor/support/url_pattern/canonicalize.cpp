// Canonicalisation of component values through the URL parser.
#include "harbor/support/url_pattern/canonicalize.h"

#include <algorithm>

#include "harbor/support/url.h"
#include "harbor/support/url_pattern/error.h"

namespace harbor::support::url_pattern {

namespace {

const Url& dummy_url() {
  // "Create a dummy URL": a special URL, so hosts go through IDNA and paths treat "\" as "/".
  static const Result<Url> dummy = Url::parse("https://dummy.invalid/");
  if (!dummy) fail("URL parser unavailable: " + dummy.error().message);
  return dummy.value();
}

}  // namespace

std::string canonicalize_protocol(std::string_view value) {
  if (value.empty()) return {};
  auto parsed = Url::parse(std::string(value) + "://dummy.invalid/");
  if (!parsed) fail("Invalid protocol");
  return parsed->scheme();
}

std::string canonicalize_username(std::string_view value) {
  if (value.empty()) return {};
  Url url = dummy_url();
  url.set_username(value);
  return url.username();
}

std::string canonicalize_password(std::string_view value) {
  if (value.empty()) return {};
  Url url = dummy_url();
  url.set_password(value);
  return url.password();
}

std::string canonicalize_hostname(std::string_view value) {
  if (value.empty()) return {};
  Url url = dummy_url();
  if (!url.set_hostname(value)) fail("Invalid hostname");
  return url.hostname();
}

std::string canonicalize_ipv6_hostname(std::string_view value) {
  std::string result;
  for (char c : value) {
    bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    if (!hex && c != '[' && c != ']' && c != ':') fail("Invalid IPv6 hostname");
    result.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
  }
  return result;
}

std::string canonicalize_port(std::string_view value, std::optional<std::string_view> protocol) {
  if (value.empty()) return {};
  // A non-special dummy keeps every port; the protocol's default port is dropped below.
  static const Result<Url> dummy = Url::parse("fake://dummy.invalid/");
  if (!dummy) fail("URL parser unavailable");
  Url url = dummy.value();
  if (!url.set_port(value)) fail("Invalid port");
  if (protocol && url.port_number() && default_port(*protocol) == url.port_number()) return {};
  return url.port();
}

std::string canonicalize_port_only(std::string_view value) { return canonicalize_port(value, std::nullopt); }

std::string canonicalize_pathname(std::string_view value) {
  if (value.empty()) return {};
  bool leading_slash = value[0] == '/';
  std::string modified = leading_slash ? std::string(value) : "/-" + std::string(value);
  Url url = dummy_url();
  if (!url.set_pathname(modified)) fail("Invalid pathname");
  std::string result = url.pathname();
  if (!leading_slash) result = result.size() >= 2 ? result.substr(2) : std::string();
  return result;
}

std::string canonicalize_opaque_pathname(std::string_view value) {
  if (value.empty()) return {};
  // "x" in front keeps the path opaque whatever value starts with, and "x" behind keeps
  // trailing spaces from being trimmed as the end of the input.
  auto parsed = Url::parse("a:x" + std::string(value) + "x");
  if (!parsed) fail("Invalid pathname");
  std::string path = parsed->pathname();
  bool tail_in_path =
      parsed->search().empty() && parsed->hash().empty() && value.find_first_of("?#") == std::string_view::npos;
  if (tail_in_path && !path.empty()) path.pop_back();
  return path.empty() ? path : path.substr(1);
}

std::string canonicalize_search(std::string_view value) {
  if (value.empty()) return {};
  Url url = dummy_url();
  url.set_search("?" + std::string(value));  // the setter removes exactly one leading "?"
  std::string search = url.search();
  return search.empty() ? search : search.substr(1);
}

std::string canonicalize_hash(std::string_view value) {
  if (value.empty()) return {};
  Url url = dummy_url();
  url.set_hash("#" + std::string(value));
  std::string hash = url.hash();
  return hash.empty() ? hash : hash.substr(1);
}

}  // namespace harbor::support::url_pattern
