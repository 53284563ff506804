// One compiled component and its matcher.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <regex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "harbor/support/url_pattern/parser.h"

namespace harbor::support::url_pattern {

/// Where each named group matched (offset, length), or nothing.
using Captures = std::vector<std::optional<std::pair<std::size_t, std::size_t>>>;

/// A component keeps its part list and the cheapest matcher that reproduces the
/// standard's regular expression: a full wildcard, a fixed string, a walk over the part
/// list (fixed text and wildcards without modifiers), or std::regex for everything else
/// (regexp groups and modifiers).
struct Component {
  enum class Kind { Any, Exact, Parts, Regex };

  std::string pattern;
  std::vector<std::string> names;
  bool has_regexp_groups = false;
  Kind kind = Kind::Regex;
  std::string exact;
  std::vector<Part> parts;
  std::shared_ptr<const std::regex> regex;  // shared: copies of a pattern share the compiled form
  std::vector<std::size_t> regex_groups;    // submatch index of each name
  bool regex_bounded = false;               // longer input than kBoundedRegexInput does not match
  char delimiter = 0;                       // of segment wildcards, 0 for none
  bool ignore_case = false;

  bool match(std::string_view input, Captures* captures) const;

 private:
  bool walk(std::string_view input, std::size_t part_index, std::size_t pos, std::size_t group, Captures* slots) const;
};

Component compile_component(std::string_view input, EncodingCallback encode, const Options& options);
bool matches_special_scheme(const Component& protocol);

}  // namespace harbor::support::url_pattern
