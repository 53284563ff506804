// The regular expression of a part list, as std::regex (ECMAScript) takes it.
#include "harbor/support/url_pattern/regexp.h"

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
    if (c == '(' && value.substr(i + 1, 1) != "?") ++*captures;
    out.push_back(c);
    ++i;
  }
  return out;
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
  return result + "$";
}

}  // namespace harbor::support::url_pattern
