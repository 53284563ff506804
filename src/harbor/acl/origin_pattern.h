// Remote origin patterns: URL patterns compiled from an origin text, keeping that text.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "harbor/support/result.h"
#include "harbor/support/url.h"
#include "harbor/support/url_pattern.h"

namespace harbor::acl {

/// Immutable and cheap to copy: the compiled pattern is shared between copies.
class RemoteOriginPattern {
 public:
  /// The origin text the pattern was parsed from.
  const std::string& source() const { return m_data->source; }
  const support::UrlPattern& pattern() const { return m_data->pattern; }
  bool matches(const support::Url& page) const { return m_data->pattern.test(page); }

 private:
  friend Result<RemoteOriginPattern> parse_origin_pattern(std::string_view text);
  struct Data {
    std::string source;
    support::UrlPattern pattern;
  };
  explicit RemoteOriginPattern(std::shared_ptr<const Data> data) : m_data(std::move(data)) {}
  std::shared_ptr<const Data> m_data;
};

/// Reads `text` as a URL pattern constructor string; an absent or empty search or hash
/// becomes "*", and so does a pathname that is absent, empty or "/". So
/// "http://localhost:3000" matches every address of that scheme, host and port.
Result<RemoteOriginPattern> parse_origin_pattern(std::string_view text);

}  // namespace harbor::acl
