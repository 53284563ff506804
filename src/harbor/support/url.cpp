// TEMPORARY placeholder so the tree links while the parser is written; replaced wholesale.
#include "harbor/support/url.h"

namespace harbor::support {
Result<Url> Url::parse(std::string_view, const Url*) { return make_error("URL parser not yet built"); }
Result<Url> Url::parse(std::string_view, std::string_view) { return make_error("URL parser not yet built"); }
std::string Url::href() const { return {}; }
}  // namespace harbor::support
namespace harbor::support {
std::string Url::hostname() const { return m_host.value_or(std::string()); }
}  // namespace harbor::support
