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
#include "harbor/support/url_pattern/wildcard_program.h"

namespace harbor::support::url_pattern {

/// A component keeps its part list and the cheapest matcher that reproduces the
/// standard's regular expression: a full wildcard, a fixed string, a wildcard program
/// (fixed text and wildcards without modifiers), or std::regex for everything else
/// (regexp groups and modifiers). Each runs in time linear in the input.
struct Component {
  enum class Kind { Any, Exact, Parts, Regex };

  std::string pattern;
  std::vector<std::string> names;
  bool has_regexp_groups = false;
  Kind kind = Kind::Regex;
  std::string exact;
  std::vector<Part> parts;
  WildcardProgram program;
  std::shared_ptr<const std::regex> regex;  // shared: copies of a pattern share the compiled form
  std::vector<std::size_t> regex_groups;    // submatch index of each name
  char delimiter = 0;                       // of segment wildcards, 0 for none
  bool ignore_case = false;

  bool match(std::string_view input, Captures* captures) const;
};

Component compile_component(std::string_view input, EncodingCallback encode, const Options& options);
bool matches_special_scheme(const Component& protocol);

}  // namespace harbor::support::url_pattern
