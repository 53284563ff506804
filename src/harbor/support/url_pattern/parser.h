// The pattern parser: a pattern string to its part list, and the part list back to the
// normalised pattern string.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace harbor::support::url_pattern {

enum class PartType { FixedText, Regexp, SegmentWildcard, FullWildcard };
enum class Modifier { None, Optional, ZeroOrMore, OneOrMore };

struct Part {
  PartType type;
  std::string value;
  Modifier modifier = Modifier::None;
  std::string name, prefix, suffix;
};

struct Options {
  std::string delimiter;  // one code point or empty
  std::string prefix;     // one code point or empty
  bool ignore_case = false;
};

inline const Options kDefaultOptions{};
inline const Options kHostnameOptions{".", "", false};
inline const Options kPathnameOptions{"/", "/", false};

inline constexpr std::string_view kFullWildcard = ".*";

/// The canonicalisation of a component's fixed text.
using EncodingCallback = std::string (*)(std::string_view);

std::string_view modifier_string(Modifier modifier);
std::string escape_regexp(std::string_view text);
std::string escape_pattern(std::string_view text);
std::string segment_wildcard_regexp(const Options& options);

/// The part list of a pattern string; a PatternError when it does not parse.
std::vector<Part> parse_pattern(std::string_view input, const Options& options, EncodingCallback encode);
std::string generate_pattern_string(const std::vector<Part>& parts, const Options& options);

}  // namespace harbor::support::url_pattern
