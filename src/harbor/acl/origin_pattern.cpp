#include "harbor/acl/origin_pattern.h"

namespace harbor::acl {

Result<RemoteOriginPattern> parse_origin_pattern(std::string_view text) {
  // The constructor string gives the components; absent ones are already "*" in the
  // compiled pattern. Its normalised component strings are patterns again, so the
  // defaults are applied to them and the pattern compiled once more from an init.
  Result<support::UrlPattern> parsed = support::UrlPattern::parse(text);
  if (!parsed) return parsed.take_error();
  const support::UrlPattern& p = *parsed;
  auto wildcard_if = [](const std::string& component, bool empty_or_root) -> std::string {
    return empty_or_root ? std::string("*") : component;
  };
  support::UrlPatternInit init;
  init.protocol = p.protocol();
  init.username = p.username();
  init.password = p.password();
  init.hostname = p.hostname();
  init.port = p.port();
  init.pathname = wildcard_if(p.pathname(), p.pathname().empty() || p.pathname() == "/");
  init.search = wildcard_if(p.search(), p.search().empty());
  init.hash = wildcard_if(p.hash(), p.hash().empty());

  Result<support::UrlPattern> compiled = support::UrlPattern::parse(init);
  if (!compiled) return compiled.take_error();
  auto data = std::make_shared<const RemoteOriginPattern::Data>(
      RemoteOriginPattern::Data{std::string(text), std::move(compiled).value()});
  return RemoteOriginPattern(std::move(data));
}

}  // namespace harbor::acl
