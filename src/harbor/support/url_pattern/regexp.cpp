// The regular expression of a part list, as std::regex (ECMAScript) takes it.
#include "harbor/support/url_pattern/regexp.h"

#include <algorithm>
#include <cstdint>
#include <string_view>

#include "harbor/support/url_pattern/error.h"

namespace harbor::support::url_pattern {

namespace {

// One escape of a regexp group, "\" included, or a TypeError where the "v" flag refuses it.
std::string_view regexp_escape(std::string_view value, std::size_t i) {
  if (i + 1 >= value.size()) fail("Invalid pattern: regular expression ends in an escape");
  const char e = value[i + 1];
  const bool known_letter = std::string_view("dDwWsSbBfnrtvcxupPk0123456789").find(e) != std::string_view::npos;
  const bool syntax = std::string_view("^$\\.*+?()[]{}|/-").find(e) != std::string_view::npos;
  if (!known_letter && !syntax) fail("Invalid pattern: invalid escape in a regular expression");
  // Back-references cannot be matched in linear time.
  if ((e >= '1' && e <= '9') || e == 'k') fail("Invalid pattern: back-references are not supported");
  if ((e == 'p' || e == 'P' || e == 'u') && i + 2 < value.size() && value[i + 2] == '{') {
    auto close = value.find('}', i + 2);
    if (close != std::string_view::npos) return value.substr(i, close - i + 1);
  }
  return value.substr(i, 2);
}

// A character class of the "v" flag, which may nest classes and use "&&" (intersection) and
// "--" (subtraction), as one std::regex atom: nested operands become lookaheads, so
// [A--B] is (?:(?!B)A) and [A&&B] is (?:(?=B)A). A plain class comes out unchanged.
std::string std_class(std::string_view value, std::size_t& i) {
  ++i;  // "["
  bool negated = false;
  if (i < value.size() && value[i] == '^') {
    negated = true;
    ++i;
  }
  std::string simple;                 // the operands a plain class can hold
  std::vector<std::string> operands;  // every operand as an atom, for "&&" and "--"
  std::vector<std::string> nested;    // nested classes of a union
  char op = 0;
  while (i < value.size() && value[i] != ']') {
    if (value.substr(i, 2) == "&&" || value.substr(i, 2) == "--") {
      op = value[i];
      i += 2;
      continue;
    }
    if (value[i] == '[') {
      std::string atom = std_class(value, i);
      operands.push_back(atom);
      nested.push_back(atom);
      continue;
    }
    std::string raw;
    if (value[i] == '\\') {
      raw = regexp_escape(value, i);
    } else {
      raw = value.substr(i, 1);
    }
    i += raw.size();
    if (i + 1 < value.size() && value[i] == '-' && value[i + 1] != '-' && value[i + 1] != ']') {
      std::string end =
          value[i + 1] == '\\' ? std::string(regexp_escape(value, i + 1)) : std::string(value.substr(i + 1, 1));
      raw += "-" + end;
      i += 1 + end.size();
    }
    simple += raw;
    operands.push_back("[" + raw + "]");
  }
  if (i >= value.size()) fail("Invalid pattern: unterminated character class");
  ++i;  // "]"
  std::string atom;
  if (op != 0 && operands.size() >= 2) {
    atom = "(?:";
    for (std::size_t k = 1; k < operands.size(); ++k) atom += (op == '&' ? "(?=" : "(?!") + operands[k] + ")";
    atom += operands[0] + ")";
  } else if (nested.empty()) {
    return (negated ? "[^" : "[") + simple + "]";
  } else {
    atom = "(?:";
    if (!simple.empty()) atom += "[" + simple + "]|";
    for (std::size_t k = 0; k < nested.size(); ++k) atom += (k ? "|" : "") + nested[k];
    atom += ")";
  }
  return negated ? "(?:(?!" + atom + ")[\\s\\S])" : atom;
}

// A regexp group as std::regex (ECMAScript) takes it. Named groups "(?<x>...)" become plain
// groups, since std::regex has no names; *captures counts them so that the component's own
// groups can be found behind them.
std::string std_regexp_group(std::string_view value, std::size_t* captures) {
  std::string out;
  for (std::size_t i = 0; i < value.size();) {
    const char c = value[i];
    if (c == '\\') {
      auto escape = regexp_escape(value, i);
      out += escape;
      i += escape.size();
      continue;
    }
    if (c == '[') {
      out += std_class(value, i);
      continue;
    }
    if (c == '(' && value.substr(i + 1, 2) == "?<" && i + 3 < value.size() && value[i + 3] != '=' &&
        value[i + 3] != '!') {
      auto close = value.find('>', i + 3);
      if (close == std::string_view::npos) fail("Invalid pattern: unterminated group name");
      out.push_back('(');
      ++*captures;
      i = close + 1;
      continue;
    }
    if (c == '(' && (value.substr(i + 1, 2) == "?=" || value.substr(i + 1, 2) == "?!" ||
                     value.substr(i + 1, 3) == "?<=" || value.substr(i + 1, 3) == "?<!")) {
      // Each lookaround is a search of its own from every position it is tried at.
      fail("Invalid pattern: lookaround assertions are not supported");
    }
    if (c == '(' && value.substr(i + 1, 1) != "?") ++*captures;
    out.push_back(c);
    ++i;
  }
  return out;
}

// Bounds of what std::regex builds: it copies the atom of a counted repetition once per
// count, so "(a{1000}){1000}" is a million states, and it reads the count into an int
// without an overflow check. Matching time is proportional to the states too.
constexpr std::uint64_t kMaxRepetitionCount = 1000;
constexpr std::uint64_t kMaxStates = 4096;

// The number of states std::regex would build for `source` (roughly: one per atom, copies
// for counted repetitions), or a PatternError when it passes the bounds above.
void check_expanded_size(std::string_view source) {
  struct Group {
    std::uint64_t size = 0;  // of everything in the group so far
    std::uint64_t last = 0;  // of its last atom, which a quantifier repeats
  };
  std::vector<Group> groups(1);
  auto add_atom = [&](std::uint64_t size) {
    groups.back().size += size;
    groups.back().last = size;
  };
  auto read_number = [&](std::size_t& i) {
    std::uint64_t value = 0;
    while (i < source.size() && source[i] >= '0' && source[i] <= '9') {
      value = std::min<std::uint64_t>(value * 10 + static_cast<std::uint64_t>(source[i] - '0'), kMaxRepetitionCount + 1);
      ++i;
    }
    return value;
  };
  for (std::size_t i = 0; i < source.size();) {
    const char c = source[i];
    if (c == '\\') {
      const std::size_t close = i + 2 < source.size() && source[i + 2] == '{' ? source.find('}', i) : std::string_view::npos;
      i = close != std::string_view::npos ? close + 1 : i + 2;
      add_atom(1);
    } else if (c == '[') {
      ++i;
      if (i < source.size() && source[i] == '^') ++i;
      if (i < source.size() && source[i] == ']') ++i;
      while (i < source.size() && source[i] != ']') i += source[i] == '\\' ? 2 : 1;
      ++i;
      add_atom(1);
    } else if (c == '(') {
      groups.emplace_back();
      i += source.substr(i, 3) == "(?:" ? 3 : 1;
    } else if (c == ')' && groups.size() > 1) {
      const std::uint64_t size = groups.back().size + 2;
      groups.pop_back();
      add_atom(size);
      ++i;
    } else if (c == '{' && i + 1 < source.size() && source[i + 1] >= '0' && source[i + 1] <= '9') {
      ++i;
      std::uint64_t count = read_number(i);
      if (i < source.size() && source[i] == ',') {
        ++i;
        count = i < source.size() && source[i] == '}' ? count + 1 : std::max(count, read_number(i));
      }
      if (count > kMaxRepetitionCount) fail("Invalid pattern: a repetition count above 1000");
      Group& group = groups.back();
      group.size += group.last * (count > 0 ? count - 1 : 0) + 1;
      group.last *= std::max<std::uint64_t>(count, 1);
      while (i < source.size() && source[i] != '}') ++i;
      ++i;
    } else {
      groups.back().size += 1;
      if (c != '*' && c != '+' && c != '?' && c != '|') groups.back().last = 1;
      ++i;
    }
    if (groups.back().size > kMaxStates) fail("Invalid pattern: the regular expression is too large");
  }
}

}  // namespace

std::string generate_regexp(const std::vector<Part>& parts, const Options& options, std::vector<std::size_t>& groups) {
  // "[^]" (any character) is "[\s\S]" for std::regex.
  const std::string segment = options.delimiter.empty() ? std::string("[\\s\\S]+?") : segment_wildcard_regexp(options);
  std::string result = "^";
  std::size_t next_group = 1;
  for (const Part& part : parts) {
    if (part.type == PartType::FixedText) {
      if (part.modifier == Modifier::None) {
        result += escape_regexp(part.value);
      } else {
        result += "(?:" + escape_regexp(part.value) + ")";
        result += modifier_string(part.modifier);
      }
      continue;
    }
    groups.push_back(next_group++);
    std::string value;
    if (part.type == PartType::SegmentWildcard) {
      value = segment;
    } else if (part.type == PartType::FullWildcard) {
      // An optional group that matches empty text is no match in ECMAScript (the empty
      // iteration is refused, the group stays undefined); std::regex takes it, so the
      // lone optional wildcard asks for one character at least.
      value = part.modifier == Modifier::Optional && part.prefix.empty() && part.suffix.empty() ? ".+" : kFullWildcard;
    } else {
      std::size_t inner = 0;
      value = std_regexp_group(part.value, &inner);
      next_group += inner;
    }
    std::string modifier(modifier_string(part.modifier));
    bool single = part.modifier == Modifier::None || part.modifier == Modifier::Optional;
    if (part.prefix.empty() && part.suffix.empty()) {
      result += single ? "(" + value + ")" + modifier : "((?:" + value + ")" + modifier + ")";
      continue;
    }
    if (single) {
      result += "(?:" + escape_regexp(part.prefix) + "(" + value + ")" + escape_regexp(part.suffix) + ")" + modifier;
      continue;
    }
    result += "(?:" + escape_regexp(part.prefix) + "((?:" + value + ")(?:" + escape_regexp(part.suffix) +
              escape_regexp(part.prefix) + "(?:" + value + "))*)" + escape_regexp(part.suffix) + ")";
    if (part.modifier == Modifier::ZeroOrMore) result += "?";
  }
  result += "$";
  check_expanded_size(result);
  return result;
}

}  // namespace harbor::support::url_pattern
