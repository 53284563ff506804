// TEMPORARY placeholder so the tree links while the URL pattern engine is written; replaced wholesale.
#include "harbor/support/url_pattern.h"

namespace harbor::support {
struct UrlPattern::Compiled {
  std::string empty;
};
Result<UrlPattern> UrlPattern::parse(std::string_view, std::optional<std::string_view>, UrlPatternOptions) {
  return make_error("URL pattern engine not yet built");
}
Result<UrlPattern> UrlPattern::parse(const UrlPatternInit&, UrlPatternOptions) {
  return make_error("URL pattern engine not yet built");
}
bool UrlPattern::test(const Url&) const { return false; }
const std::string& UrlPattern::protocol() const { return m_compiled->empty; }
const std::string& UrlPattern::username() const { return m_compiled->empty; }
const std::string& UrlPattern::password() const { return m_compiled->empty; }
const std::string& UrlPattern::hostname() const { return m_compiled->empty; }
const std::string& UrlPattern::port() const { return m_compiled->empty; }
const std::string& UrlPattern::pathname() const { return m_compiled->empty; }
const std::string& UrlPattern::search() const { return m_compiled->empty; }
const std::string& UrlPattern::hash() const { return m_compiled->empty; }
UrlPattern::UrlPattern(const UrlPattern& other) : m_compiled(std::make_unique<Compiled>(*other.m_compiled)) {}
UrlPattern::UrlPattern(UrlPattern&&) noexcept = default;
UrlPattern& UrlPattern::operator=(UrlPattern&&) noexcept = default;
UrlPattern::~UrlPattern() = default;
}  // namespace harbor::support
