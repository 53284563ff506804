// One compiled component and its matcher.
#include "harbor/support/url_pattern/component.h"

#include <algorithm>

#include "harbor/support/url_pattern/canonicalize.h"
#include "harbor/support/url_pattern/error.h"
#include "harbor/support/url_pattern/regexp.h"

namespace harbor::support::url_pattern {

namespace {

// Compiles one component's pattern and matches input against it. compile_component parses the
// pattern into parts, looks at their types and modifiers, and records in kind which matcher is
// enough; match then dispatches on kind alone, so the fields that kind uses must be filled at
// compile time. Captures are offset and length pairs into the input, in the order of names.
bool chars_equal(char a, char b, bool ignore_case) {
  if (a == b) return true;
  if (!ignore_case) return false;
  auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  return lower(a) == lower(b);
}

bool text_at(std::string_view input, std::size_t pos, std::string_view text, bool ignore_case) {
  // pos must not exceed input.size(), because the subtraction is unsigned.
  if (input.size() - pos < text.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (!chars_equal(input[pos + i], text[i], ignore_case)) return false;
  }
  return true;
}

}  // namespace

bool Component::match(std::string_view input, Captures* captures) const {
  switch (kind) {
    case Kind::Any:
      // The single wildcard has one name, and its capture spans the whole input, even an empty
      // one.
      if (captures) captures->assign(1, std::make_pair(std::size_t{0}, input.size()));
      return true;
    case Kind::Exact:
      if (captures) captures->clear();
      // The size check makes this a whole-string comparison; text_at alone would accept a longer
      // input.
      return input.size() == exact.size() && text_at(input, 0, exact, ignore_case);
    case Kind::Parts: {
      return program.match(input, captures);
    }
    case Kind::Regex: {
      std::match_results<std::string_view::const_iterator> m;
      try {
        // regex_match must consume the entire input, so the expression needs no search semantics.
        if (!std::regex_match(input.begin(), input.end(), m, *regex)) return false;
      } catch (const std::regex_error&) {  // error_complexity, error_stack: no match
        return false;
      }
      if (captures) {
        // Every name gets a slot first, so a group that took no part in the match stays nullopt.
        captures->assign(names.size(), std::nullopt);
        for (std::size_t i = 0; i < names.size() && regex_groups[i] < m.size(); ++i) {
          const auto& sub = m[regex_groups[i]];
          if (sub.matched) {
            (*captures)[i] = std::make_pair(static_cast<std::size_t>(sub.first - input.begin()),
                                            static_cast<std::size_t>(sub.length()));
          }
        }
      }
      return true;
    }
  }
  return false;
}

Component compile_component(std::string_view input, EncodingCallback encode, const Options& options) {
  Component component;
  component.parts = parse_pattern(input, options, encode);
  component.pattern = generate_pattern_string(component.parts, options);
  component.ignore_case = options.ignore_case;
  component.delimiter = options.delimiter.empty() ? 0 : options.delimiter[0];
  bool simple = true;
  bool all_fixed = true;
  for (const Part& part : component.parts) {
    // Each part other than fixed text adds one name, in part order, which keeps names aligned with
    // the captures.
    if (part.type != PartType::FixedText) {
      component.names.push_back(part.name);
      all_fixed = false;
    }
    if (part.type == PartType::Regexp) component.has_regexp_groups = true;
    // A modifier rules out the simple matchers even on fixed text: "{a}?" must accept both "a" and
    // nothing.
    if (part.type == PartType::Regexp || part.modifier != Modifier::None) simple = false;
  }
  const auto& parts = component.parts;
  // A wildcard with a prefix or suffix cannot use Any, since that text must still be compared.
  if (simple && parts.size() == 1 && parts[0].type == PartType::FullWildcard && parts[0].prefix.empty() &&
      parts[0].suffix.empty()) {
    component.kind = Component::Kind::Any;
  } else if (simple && all_fixed) {
    // An empty pattern has no parts and lands here too; exact stays empty and matches only empty
    // input.
    component.kind = Component::Kind::Exact;
    for (const Part& part : parts) component.exact += part.value;
  } else if (simple) {
    component.kind = Component::Kind::Parts;
    component.program = WildcardProgram(parts, component.delimiter, component.ignore_case);
  } else {
    component.kind = Component::Kind::Regex;
    auto flags = std::regex::ECMAScript;
    if (options.ignore_case) flags |= std::regex::icase;
    // Also fills regex_groups, which match() uses to find the submatch of each name.
    const std::string source = generate_regexp(parts, options, component.regex_groups);
    try {
      // libstdc++'s default executor backtracks (exponential time, and a stack frame per
      // input character); its breadth-first one (__polynomial) is linear in the input. It
      // has no back-references and lookarounds cost a search each, so generate_regexp
      // refuses both, and expressions that expand past a bounded size.
      component.regex = std::make_shared<const std::regex>(source, flags | std::regex_constants::__polynomial);
    } catch (const std::regex_error&) {
      fail("Invalid pattern: the regular expression does not compile");
    }
  }
  return component;
}

// Tests the pattern, not a literal scheme: "http{s}?" counts, and so does a lone wildcard, because
// one accepted scheme is enough.
bool matches_special_scheme(const Component& protocol) {
  return std::any_of(std::begin(kSpecialSchemes), std::end(kSpecialSchemes),
                     [&](const SpecialScheme& scheme) { return protocol.match(scheme.name, nullptr); });
}

}  // namespace harbor::support::url_pattern
