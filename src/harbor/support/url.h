// WHATWG URL Standard parser and serialiser (https://url.spec.whatwg.org/).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "harbor/support/result.h"

namespace harbor::support {

/// A parsed URL record. Getters follow the URL Standard's API (href, protocol, ...);
/// setters follow its setter steps and return false where the standard leaves the URL
/// unchanged as a failure.
class Url {
 public:
  /// Basic URL parser with an optional base. Error text names the failure, as
  /// "Invalid URL: port-out-of-range" (the URL Standard's validation error names).
  static Result<Url> parse(std::string_view input, const Url* base = nullptr);
  static Result<Url> parse(std::string_view input, std::string_view base);
  static bool can_parse(std::string_view input, const Url* base = nullptr);

  // Serialised components, as the URL API returns them.
  std::string href() const;
  std::string origin() const;    // ASCII serialisation, "null" for opaque origins
  std::string protocol() const;  // scheme + ":"
  std::string username() const;
  std::string password() const;
  std::string host() const;  // hostname, then ":" port when there is one
  std::string hostname() const;
  std::string port() const;  // "" or the decimal port
  std::string pathname() const;
  std::string search() const;  // "" or "?" + query
  std::string hash() const;    // "" or "#" + fragment

  // Record-level access.
  const std::string& scheme() const { return m_scheme; }
  bool is_special() const;
  bool has_opaque_path() const { return m_opaque_path; }
  bool has_host() const { return m_host.has_value(); }
  std::optional<std::uint16_t> port_number() const { return m_port; }
  /// The port, or the scheme's default port when none is given.
  std::optional<std::uint16_t> port_or_default() const;

  // Setters of the URL API (state-override parsing).
  bool set_href(std::string_view value);
  bool set_protocol(std::string_view value);
  bool set_username(std::string_view value);
  bool set_password(std::string_view value);
  bool set_host(std::string_view value);
  bool set_hostname(std::string_view value);
  bool set_port(std::string_view value);
  bool set_pathname(std::string_view value);
  void set_search(std::string_view value);
  void set_hash(std::string_view value);

  friend bool operator==(const Url& a, const Url& b) { return a.href() == b.href(); }

 private:
  friend class UrlParser;

  std::string m_scheme;
  std::string m_username;
  std::string m_password;
  std::optional<std::string> m_host;  // serialised host
  std::optional<std::uint16_t> m_port;
  bool m_opaque_path = false;
  // The serialised path: "/" before each segment, or the opaque path as it is. One
  // string rather than a list of segments saves an allocation per segment.
  std::string m_path;
  std::optional<std::string> m_query;
  std::optional<std::string> m_fragment;
};

/// Default port of a special scheme, or nothing.
std::optional<std::uint16_t> default_port(std::string_view scheme);

/// Domain to ASCII (UTS #46, as the URL Standard calls it). Error on failure.
/// ASCII labels only lowercase; the others go to the system's IDNA library (libidn2 on
/// Linux, IdnToAscii on Windows), whose answers for unusual labels differ: see
/// tests/unit/support/url/README.md. `be_strict` adds the STD3, hyphen and DNS-length rules.
Result<std::string> domain_to_ascii(std::string_view domain, bool be_strict = false);

}  // namespace harbor::support
