/*
 * Parses, prints and orders semantic versions. parse_version() cuts the build metadata and the
 * pre-release off the text, checks both with parse_identifiers(), and reads the three remaining
 * numbers with parse_numeric(); the first failure ends the parse with its error text. The ordering
 * relies on what the parser enforces, above all that numeric pre-release identifiers have no
 * leading zeros, so a SemanticVersion filled in by hand must keep to the same rules.
 */
#include "harbor/support/semver.h"

#include <algorithm>
#include <limits>

namespace harbor::support {
namespace {

// False for an empty text, which is how a missing number, as in "1..3", gets rejected.
bool is_digits(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool is_identifier_char(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
}

Result<std::uint64_t> parse_numeric(std::string_view part, std::string_view what) {
  if (!is_digits(part)) return make_error("invalid " + std::string(what) + " version number");
  if (part.size() > 1 && part[0] == '0') return make_error("invalid leading zero in " + std::string(what) + " version number");
  std::uint64_t value = 0;
  for (char c : part) {
    const auto digit = static_cast<std::uint64_t>(c - '0');
    // Tests before multiplying, since unsigned overflow would wrap silently. With value
    // 1844674407370955161 a next digit of 5 still fits and gives the 64-bit maximum, while 6 is
    // refused.
    if (value > (std::numeric_limits<std::uint64_t>::max() - digit) / 10)
      return make_error("value of " + std::string(what) + " version number exceeds 64 bits");
    value = value * 10 + digit;
  }
  return value;
}

// Splits at dots and fails on the first bad segment. An empty text or a trailing dot yields an
// empty segment and so an error, which rejects "1.0.0-" and "1.0.0+a.".
Result<std::vector<std::string>> parse_identifiers(std::string_view text, bool numeric_rules, std::string_view what) {
  std::vector<std::string> out;
  std::size_t start = 0;
  while (true) {
    const auto dot = text.find('.', start);
    const auto id = text.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
    if (id.empty()) return make_error("empty identifier segment in " + std::string(what));
    if (!std::all_of(id.begin(), id.end(), is_identifier_char))
      return make_error("unexpected character in " + std::string(what) + " identifier");
    // With numeric_rules "01" is refused, but "0" and "01a" pass. Build metadata is parsed without
    // the rule, so "+001" is valid.
    if (numeric_rules && is_digits(id) && id.size() > 1 && id[0] == '0')
      return make_error("invalid leading zero in " + std::string(what) + " identifier");
    out.emplace_back(id);
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  return out;
}

// Numeric identifiers are compared as text and never converted, so their length has no limit: "9"
// sorts before "10" by size, "10" before "11" by characters. A numeric identifier sorts before one
// with letters or hyphens.
std::strong_ordering compare_identifier(const std::string& a, const std::string& b) {
  const bool an = is_digits(a), bn = is_digits(b);
  if (an && bn) {
    // No leading zeros, so a longer number is larger.
    if (a.size() != b.size()) return a.size() <=> b.size();
    return a.compare(b) <=> 0;
  }
  if (an != bn) return an ? std::strong_ordering::less : std::strong_ordering::greater;
  return a.compare(b) <=> 0;
}

}  // namespace

// An empty list adds nothing, not even its lead character. For a version from parse_version() this
// gives back the parsed text.
std::string SemanticVersion::to_string() const {
  std::string out = std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(patch);
  auto join = [&out](char lead, const std::vector<std::string>& ids) {
    for (std::size_t i = 0; i < ids.size(); ++i) {
      out += i == 0 ? lead : '.';
      out += ids[i];
    }
  };
  join('-', pre);
  join('+', build);
  return out;
}

std::strong_ordering operator<=>(const SemanticVersion& a, const SemanticVersion& b) {
  if (auto c = a.major <=> b.major; c != 0) return c;
  if (auto c = a.minor <=> b.minor; c != 0) return c;
  if (auto c = a.patch <=> b.patch; c != 0) return c;
  // Needed before the loop: by size alone an empty list would sort first, placing "1.0.0" before
  // "1.0.0-rc".
  if (a.pre.empty() != b.pre.empty()) return a.pre.empty() ? std::strong_ordering::greater : std::strong_ordering::less;
  const auto n = std::min(a.pre.size(), b.pre.size());
  for (std::size_t i = 0; i < n; ++i)
    if (auto c = compare_identifier(a.pre[i], b.pre[i]); c != 0) return c;
  // When all shared identifiers are equal, the longer list is the later version: "1.0.0-alpha"
  // sorts before "1.0.0-alpha.1".
  return a.pre.size() <=> b.pre.size();
}

Result<SemanticVersion> parse_version(std::string_view text) {
  if (text.empty()) return make_error("empty string, expected a semver version");
  SemanticVersion v;
  std::string_view core = text;
  // The "+" is cut off before "-" is searched, because build metadata may hold hyphens: in
  // "1.0.0+a-b" there is no pre-release.
  if (const auto plus = core.find('+'); plus != std::string_view::npos) {
    auto build = parse_identifiers(core.substr(plus + 1), false, "build metadata");
    if (!build) return build.take_error();
    v.build = std::move(build).value();
    core = core.substr(0, plus);
  }
  // The first hyphen starts the pre-release and later ones belong to its identifiers, so
  // "1.0.0-a-b" has the single identifier "a-b".
  if (const auto dash = core.find('-'); dash != std::string_view::npos) {
    auto pre = parse_identifiers(core.substr(dash + 1), true, "pre-release");
    if (!pre) return pre.take_error();
    v.pre = std::move(pre).value();
    core = core.substr(0, dash);
  }
  const auto d1 = core.find('.');
  const auto d2 = d1 == std::string_view::npos ? d1 : core.find('.', d1 + 1);
  if (d1 == std::string_view::npos || d2 == std::string_view::npos || core.find('.', d2 + 1) != std::string_view::npos)
    return make_error("unexpected end of input while parsing version, expected MAJOR.MINOR.PATCH");
  auto major = parse_numeric(core.substr(0, d1), "major");
  if (!major) return major.take_error();
  auto minor = parse_numeric(core.substr(d1 + 1, d2 - d1 - 1), "minor");
  if (!minor) return minor.take_error();
  auto patch = parse_numeric(core.substr(d2 + 1), "patch");
  if (!patch) return patch.take_error();
  v.major = *major;
  v.minor = *minor;
  v.patch = *patch;
  return v;
}

}  // namespace harbor::support
