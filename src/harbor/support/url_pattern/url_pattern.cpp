// URL Pattern Standard (https://urlpattern.spec.whatwg.org/): the public pattern.
//
// A pattern is compiled once into eight components (component.h), each from its part
// list (parser.h); a constructor string is first split into an init
// (constructor_string.h), and an init is processed against its base URL (init.h).
// Matching never parses the pattern again.
#include "harbor/support/url_pattern.h"

#include "harbor/support/url_pattern/canonicalize.h"
#include "harbor/support/url_pattern/component.h"
#include "harbor/support/url_pattern/constructor_string.h"
#include "harbor/support/url_pattern/error.h"
#include "harbor/support/url_pattern/init.h"

namespace harbor::support {

using namespace url_pattern;

// ---- The pattern -----------------------------------------------------------------------

struct UrlPattern::Compiled {
  // Declared in the order that exec() and test() check them. A copy of Compiled copies these eight
  // values, which is how UrlPattern's copy operations duplicate a pattern without parsing it
  // again.
  Component protocol, username, password, hostname, port, pathname, search, hash;

  // The eight component inputs of a match, in order.
  struct Inputs {
    // All eight are plain strings filled by position in the inputs_of() overloads, so a changed
    // order here would still compile there but feed values to the wrong components.
    std::string protocol, username, password, hostname, port, pathname, search, hash;
  };

  // Matches component by component, stopping at the first that fails; the partly filled result is
  // then dropped and nothing is returned.
  std::optional<UrlPatternResult> exec(const Inputs& in) const {
    UrlPatternResult result;
    Captures captures;
    // `captures` is shared by the eight calls, so the groups must be copied into `out` before the
    // next component is matched.
    auto one = [&](const Component& component, const std::string& input, UrlPatternComponentResult& out) {
      if (!component.match(input, &captures)) return false;
      out.input = input;
      for (std::size_t i = 0; i < component.names.size(); ++i) {
        // names[i] belongs to captures[i]. A name with no slot, or with an empty one, still gets
        // an entry holding nothing, so a caller can tell an unmatched group from one that matched
        // the empty string.
        const auto& slot = i < captures.size() ? captures[i] : std::nullopt;
        // A slot is an offset and a length, not two offsets: for "/app/:page" against "/app/home"
        // the slot (5, 4) gives "home".
        out.groups[component.names[i]] =
            slot ? std::optional<std::string>(input.substr(slot->first, slot->second)) : std::nullopt;
      }
      return true;
    };
    if (one(protocol, in.protocol, result.protocol) && one(username, in.username, result.username) &&
        one(password, in.password, result.password) && one(hostname, in.hostname, result.hostname) &&
        one(port, in.port, result.port) && one(pathname, in.pathname, result.pathname) &&
        one(search, in.search, result.search) && one(hash, in.hash, result.hash)) {
      return result;
    }
    return std::nullopt;
  }

  // Passes a null captures pointer, so no groups are collected; the outcome is otherwise decided
  // by the same component matches as in exec().
  bool test(const Inputs& in) const {
    return protocol.match(in.protocol, nullptr) && username.match(in.username, nullptr) &&
           password.match(in.password, nullptr) && hostname.match(in.hostname, nullptr) &&
           port.match(in.port, nullptr) && pathname.match(in.pathname, nullptr) && search.match(in.search, nullptr) &&
           hash.match(in.hash, nullptr);
  }

  // The values are in the declaration order of Inputs. Search and hash go through
  // strip_component_prefix here and in test(const Url&) alike; the two places must stay in step,
  // or testing a Url and testing its string could disagree.
  static Inputs inputs_of(const Url& url) {
    return Inputs{url.scheme(),
                  url.username(),
                  url.password(),
                  url.hostname(),
                  url.port(),
                  url.pathname(),
                  strip_component_prefix(url.search()),
                  strip_component_prefix(url.hash())};
  }

  // The match inputs of a string with an optional base, or nothing when either fails to parse.
  static std::optional<Inputs> inputs_of(std::string_view input, std::optional<std::string_view> base_url) {
    // Holds the parsed base for the whole function, because the parse of `input` below gets a
    // pointer to it.
    std::optional<Url> base;
    if (base_url) {
      auto parsed_base = Url::parse(*base_url);
      if (!parsed_base) return std::nullopt;
      base = std::move(parsed_base.value());
    }
    auto parsed = Url::parse(input, base ? &*base : nullptr);
    if (!parsed) return std::nullopt;
    return inputs_of(parsed.value());
  }

  // Runs the init through the same process_init() as pattern compilation, but in Url mode. A
  // PatternError is caught here, so an input that can't be processed counts as no match instead of
  // reaching the caller as an exception.
  static std::optional<Inputs> inputs_of(const UrlPatternInit& init) {
    try {
      // Eight empty strings and no base URL, in the field order of UrlPatternInit. A component
      // missing from the input is thus matched as "", whereas one missing from a pattern becomes
      // "*". The dereferences below rely on these defaults leaving no component unset.
      UrlPatternInit empty{"", "", "", "", "", "", "", "", std::nullopt};
      UrlPatternInit applied = process_init(init, InitType::Url, empty);
      return Inputs{*applied.protocol, *applied.username, *applied.password, *applied.hostname,
                    *applied.port,     *applied.pathname, *applied.search,   *applied.hash};
    } catch (const PatternError&) {
      return std::nullopt;
    }
  }
};

// Splits the string into an init, settles the base URL, then hands over to the init overload,
// which does the compiling. PatternError is turned into an error result in both overloads, so it
// doesn't leave either one.
Result<UrlPattern> UrlPattern::parse(std::string_view input, std::optional<std::string_view> base_url,
                                     UrlPatternOptions options) {
  UrlPatternInit init;
  try {
    init = parse_constructor_string(input);
  } catch (const PatternError& error) {
    return make_error(error.message);
  }
  if (!base_url && !init.protocol) return make_error("Invalid pattern: a relative pattern needs a base URL");
  // Set after the split, so the base argument replaces whatever base_url the init held.
  if (base_url) init.base_url = std::string(*base_url);
  return parse(init, options);
}

Result<UrlPattern> UrlPattern::parse(const UrlPatternInit& init, UrlPatternOptions options) {
  try {
    UrlPatternInit processed = process_init(init, InitType::Pattern, UrlPatternInit{});
    // Whatever process_init() leaves unset becomes a wildcard: if the hash is missing, its pattern
    // is "*". This must come before the code below, which dereferences the fields unconditionally.
    for (auto* field : {&processed.protocol, &processed.username, &processed.password, &processed.hostname,
                        &processed.port, &processed.pathname, &processed.search, &processed.hash}) {
      if (!*field) *field = "*";
    }
    if (is_special_scheme(*processed.protocol)) {
      auto port = default_port(*processed.protocol);
      if (port && *processed.port == std::to_string(*port)) processed.port = "";
    }
    auto compiled = std::make_unique<Compiled>();
    compiled->protocol = compile_component(*processed.protocol, canonicalize_protocol, kDefaultOptions);
    compiled->username = compile_component(*processed.username, canonicalize_username, kDefaultOptions);
    compiled->password = compile_component(*processed.password, canonicalize_password, kDefaultOptions);
    // The IPv6 check looks at the pattern text and picks the canonicalizer; the options are the
    // same for both.
    compiled->hostname = hostname_is_ipv6(*processed.hostname)
                             ? compile_component(*processed.hostname, canonicalize_ipv6_hostname, kHostnameOptions)
                             : compile_component(*processed.hostname, canonicalize_hostname, kHostnameOptions);
    compiled->port = compile_component(*processed.port, canonicalize_port_only, kDefaultOptions);
    // ignore_case reaches the pathname, search and hash alone. The five components above are
    // compiled with fixed options whatever the caller asked for.
    Options compile_options = kDefaultOptions;
    compile_options.ignore_case = options.ignore_case;
    // Needs the compiled protocol, not its text, so the protocol has to be compiled before the
    // pathname. If it can match a special scheme, the pathname gets the path options and
    // canonicalizer; otherwise it is treated as opaque.
    if (matches_special_scheme(compiled->protocol)) {
      Options path_options = kPathnameOptions;
      path_options.ignore_case = options.ignore_case;
      compiled->pathname = compile_component(*processed.pathname, canonicalize_pathname, path_options);
    } else {
      compiled->pathname = compile_component(*processed.pathname, canonicalize_opaque_pathname, compile_options);
    }
    compiled->search = compile_component(*processed.search, canonicalize_search, compile_options);
    compiled->hash = compile_component(*processed.hash, canonicalize_hash, compile_options);
    return UrlPattern(std::move(compiled));
  } catch (const PatternError& error) {
    return make_error(error.message);
  }
}

// Gives the answer of Compiled::test() without building an Inputs first. The && chain stops at the
// first mismatch, so the getters of later components aren't called.
bool UrlPattern::test(const Url& url) const {
  const Compiled& c = *m_compiled;
  // Fetch only the components whose matcher looks at its input: the getters build strings.
  auto check = [](const Component& component, auto&& get) {
    // Kind::Any succeeds without calling `get`, so a pattern such as "*" costs no string for that
    // component.
    return component.kind == Component::Kind::Any || component.match(get(), nullptr);
  };
  return c.protocol.match(url.scheme(), nullptr) && check(c.username, [&] { return url.username(); }) &&
         check(c.password, [&] { return url.password(); }) && check(c.hostname, [&] { return url.hostname(); }) &&
         check(c.port, [&] { return url.port(); }) && check(c.pathname, [&] { return url.pathname(); }) &&
         check(c.search, [&] { return strip_component_prefix(url.search()); }) &&
         check(c.hash, [&] { return strip_component_prefix(url.hash()); });
}

// An input or base that fails to parse gives false, the same answer as a URL that doesn't match.
bool UrlPattern::test(std::string_view input, std::optional<std::string_view> base_url) const {
  auto inputs = Compiled::inputs_of(input, base_url);
  return inputs && m_compiled->test(*inputs);
}

bool UrlPattern::test(const UrlPatternInit& input) const {
  auto inputs = Compiled::inputs_of(input);
  return inputs && m_compiled->test(*inputs);
}

// Nothing is returned both for an unparsable input and for a mismatch; callers can't tell the two
// apart here.
std::optional<UrlPatternResult> UrlPattern::exec(std::string_view input,
                                                 std::optional<std::string_view> base_url) const {
  auto inputs = Compiled::inputs_of(input, base_url);
  if (!inputs) return std::nullopt;
  return m_compiled->exec(*inputs);
}

std::optional<UrlPatternResult> UrlPattern::exec(const UrlPatternInit& input) const {
  auto inputs = Compiled::inputs_of(input);
  if (!inputs) return std::nullopt;
  return m_compiled->exec(*inputs);
}

// These getters return the pattern text stored in the compiled component, which can differ from
// what was passed to parse(): an omitted field reads "*", a default port "". The references point
// into m_compiled and dangle once the pattern is destroyed or assigned to.
const std::string& UrlPattern::protocol() const { return m_compiled->protocol.pattern; }
const std::string& UrlPattern::username() const { return m_compiled->username.pattern; }
const std::string& UrlPattern::password() const { return m_compiled->password.pattern; }
const std::string& UrlPattern::hostname() const { return m_compiled->hostname.pattern; }
const std::string& UrlPattern::port() const { return m_compiled->port.pattern; }
const std::string& UrlPattern::pathname() const { return m_compiled->pathname.pattern; }
const std::string& UrlPattern::search() const { return m_compiled->search.pattern; }
const std::string& UrlPattern::hash() const { return m_compiled->hash.pattern; }

bool UrlPattern::has_regexp_groups() const {
  const Compiled& c = *m_compiled;
  return c.protocol.has_regexp_groups || c.username.has_regexp_groups || c.password.has_regexp_groups ||
         c.hostname.has_regexp_groups || c.port.has_regexp_groups || c.pathname.has_regexp_groups ||
         c.search.has_regexp_groups || c.hash.has_regexp_groups;
}

UrlPattern::UrlPattern(std::unique_ptr<Compiled> compiled) : m_compiled(std::move(compiled)) {}
// Copies are deep, so no two patterns share a Compiled. `other` must not have been moved from,
// since its pointer is then null; such an object may only be assigned to or destroyed.
UrlPattern::UrlPattern(const UrlPattern& other) : m_compiled(std::make_unique<Compiled>(*other.m_compiled)) {}
UrlPattern::UrlPattern(UrlPattern&&) noexcept = default;
UrlPattern& UrlPattern::operator=(const UrlPattern& other) {
  // The copy is made before the old Compiled is released, so if it throws, this pattern stays as
  // it was.
  if (this != &other) m_compiled = std::make_unique<Compiled>(*other.m_compiled);
  return *this;
}
UrlPattern& UrlPattern::operator=(UrlPattern&&) noexcept = default;
// Defaulted here, where Compiled is complete, because unique_ptr needs the full type to delete it;
// the same holds for the move operations above.
UrlPattern::~UrlPattern() = default;

}  // namespace harbor::support
