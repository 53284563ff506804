// URL Pattern Standard (https://urlpattern.spec.whatwg.org/): constructor strings,
// component compilation and matching.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "harbor/support/result.h"
#include "harbor/support/url.h"

namespace harbor::support {

/// URLPatternInit: each component optional, plus a base URL.
struct UrlPatternInit {
  std::optional<std::string> protocol, username, password, hostname, port, pathname, search, hash, base_url;
};

struct UrlPatternOptions {
  bool ignore_case = false;
};

/// The match of one component: its input and its named groups (nullopt for an
/// unmatched optional group).
struct UrlPatternComponentResult {
  std::string input;
  std::map<std::string, std::optional<std::string>> groups;
};

struct UrlPatternResult {
  UrlPatternComponentResult protocol, username, password, hostname, port, pathname, search, hash;
};

class UrlPattern {
 public:
  /// new URLPattern(input, baseURL?, options?) with a constructor string.
  static Result<UrlPattern> parse(std::string_view input, std::optional<std::string_view> base_url = std::nullopt,
                                  UrlPatternOptions options = {});
  /// new URLPattern(init, options?).
  static Result<UrlPattern> parse(const UrlPatternInit& init, UrlPatternOptions options = {});

  /// test() against a parsed URL; no parsing at match time.
  bool test(const Url& url) const;
  /// test() / exec() against input as the standard takes it (a URL string with an
  /// optional base, or an init). Invalid input does not match.
  bool test(std::string_view input, std::optional<std::string_view> base_url = std::nullopt) const;
  bool test(const UrlPatternInit& input) const;
  std::optional<UrlPatternResult> exec(std::string_view input, std::optional<std::string_view> base_url = std::nullopt) const;
  std::optional<UrlPatternResult> exec(const UrlPatternInit& input) const;

  // The normalised pattern string of each component.
  const std::string& protocol() const;
  const std::string& username() const;
  const std::string& password() const;
  const std::string& hostname() const;
  const std::string& port() const;
  const std::string& pathname() const;
  const std::string& search() const;
  const std::string& hash() const;
  bool has_regexp_groups() const;

  UrlPattern(const UrlPattern&);
  UrlPattern(UrlPattern&&) noexcept;
  UrlPattern& operator=(const UrlPattern&);
  UrlPattern& operator=(UrlPattern&&) noexcept;
  ~UrlPattern();

 private:
  struct Compiled;  // the implementation's compiled components
  explicit UrlPattern(std::unique_ptr<Compiled> compiled);
  std::unique_ptr<Compiled> m_compiled;
};

}  // namespace harbor::support
