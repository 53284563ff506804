// URLPatternInit processing.
#include "harbor/support/url_pattern/init.h"

#include "harbor/support/url_pattern/canonicalize.h"
#include "harbor/support/url_pattern/error.h"
#include "harbor/support/url_pattern/parser.h"

namespace harbor::support::url_pattern {

namespace {

// Merges a component init with defaults and with what it may inherit from a base URL, in two
// modes: pattern values stay as written, URL values are canonicalised. process_init copies the
// defaults, overlays the base's components, then the init's own values, with the protocol first
// because port and pathname consult the settled one. Base text other than the port passes through
// this helper, which escapes it in pattern mode so that a "*" in the base stays literal. Failures
// leave as a thrown PatternError.
std::string process_base_url_string(std::string_view input, InitType type) {
  return type == InitType::Pattern ? escape_pattern(input) : std::string(input);
}

// A pattern can also spell its leading slash "\/" or "{/", so pattern mode counts those as
// absolute.
bool is_absolute_pathname(std::string_view input, InitType type) {
  if (input.empty()) return false;
  if (input[0] == '/') return true;
  if (type == InitType::Url || input.size() < 2) return false;
  return (input[0] == '\\' || input[0] == '{') && input[1] == '/';
}

}  // namespace

// Drops the first character whatever it is, so the value must be empty or start with its
// delimiter: "?a=1" becomes "a=1".
std::string strip_component_prefix(std::string_view value) {
  return std::string(!value.empty() ? value.substr(1) : value);
}

namespace {

std::string without_leading(std::string_view value, char c) {
  return std::string(!value.empty() && value[0] == c ? value.substr(1) : value);
}

}  // namespace

UrlPatternInit process_init(const UrlPatternInit& init, InitType type, const UrlPatternInit& defaults) {
  UrlPatternInit result = defaults;
  // The base is used up here, so the result carries none even when the defaults did.
  result.base_url.reset();
  std::optional<Url> base;
  if (init.base_url) {
    auto parsed = Url::parse(*init.base_url);
    if (!parsed) fail("Invalid base URL");
    base = std::move(parsed.value());
    const Url& b = *base;
    // A component is inherited only when the init sets neither it nor a more significant one: an
    // init with just a pathname takes protocol, hostname and port from the base, but not search or
    // hash.
    if (!init.protocol) result.protocol = process_base_url_string(b.scheme(), type);
    if (type != InitType::Pattern && !init.protocol && !init.hostname && !init.port && !init.username) {
      result.username = process_base_url_string(b.username(), type);
    }
    if (type != InitType::Pattern && !init.protocol && !init.hostname && !init.port && !init.username &&
        !init.password) {
      result.password = process_base_url_string(b.password(), type);
    }
    if (!init.protocol && !init.hostname) result.hostname = process_base_url_string(b.hostname(), type);
    if (!init.protocol && !init.hostname && !init.port) result.port = b.port();
    if (!init.protocol && !init.hostname && !init.port && !init.pathname) {
      result.pathname = process_base_url_string(b.pathname(), type);
    }
    if (!init.protocol && !init.hostname && !init.port && !init.pathname && !init.search) {
      result.search = process_base_url_string(strip_component_prefix(b.search()), type);
    }
    if (!init.protocol && !init.hostname && !init.port && !init.pathname && !init.search && !init.hash) {
      result.hash = process_base_url_string(strip_component_prefix(b.hash()), type);
    }
  }
  const bool pattern = type == InitType::Pattern;
  if (init.protocol) {
    std::string stripped = !init.protocol->empty() && init.protocol->back() == ':'
                               ? init.protocol->substr(0, init.protocol->size() - 1)
                               : *init.protocol;
    result.protocol = pattern ? stripped : canonicalize_protocol(stripped);
  }
  if (init.username) result.username = pattern ? *init.username : canonicalize_username(*init.username);
  if (init.password) result.password = pattern ? *init.password : canonicalize_password(*init.password);
  if (init.hostname) result.hostname = pattern ? *init.hostname : canonicalize_hostname(*init.hostname);
  if (init.port) {
    result.port = pattern ? *init.port : canonicalize_port(*init.port, result.protocol.value_or(""));
  }
  if (init.pathname) {
    std::string pathname = *init.pathname;
    // A relative pathname replaces everything after the base's last slash: "c" against "/a/b"
    // gives "/a/c". An opaque base path has no directory to resolve against.
    if (base && !base->has_opaque_path() && !is_absolute_pathname(pathname, type)) {
      std::string base_path = process_base_url_string(base->pathname(), type);
      auto slash = base_path.rfind('/');
      if (slash != std::string::npos) pathname = base_path.substr(0, slash + 1) + pathname;
    }
    if (!pattern) {
      std::string protocol = result.protocol.value_or("");
      // With no protocol known, the pathname is canonicalised as for a special scheme.
      pathname = protocol.empty() || is_special_scheme(protocol) ? canonicalize_pathname(pathname)
                                                                 : canonicalize_opaque_pathname(pathname);
    }
    result.pathname = std::move(pathname);
  }
  if (init.search) {
    std::string stripped = without_leading(*init.search, '?');
    result.search = pattern ? stripped : canonicalize_search(stripped);
  }
  if (init.hash) {
    std::string stripped = without_leading(*init.hash, '#');
    result.hash = pattern ? stripped : canonicalize_hash(stripped);
  }
  return result;
}

// A lone "[" is too short and yields false; "{[" and "\[" also count.
bool hostname_is_ipv6(std::string_view input) {
  if (input.size() < 2) return false;
  if (input[0] == '[') return true;
  return (input[0] == '{' || input[0] == '\\') && input[1] == '[';
}

}  // namespace harbor::support::url_pattern
