// The pattern parser: a pattern string to its part list, and the part list back to the
// normalised pattern string.
#include "harbor/support/url_pattern/parser.h"

#include "harbor/support/url_pattern/code_points.h"
#include "harbor/support/url_pattern/error.h"
#include "harbor/support/url_pattern/tokenizer.h"

namespace harbor::support::url_pattern {

// Turns tokens into parts and parts back into text. PatternParser tokenizes its whole input up
// front, then walks the tokens once with a single index, gathering plain characters in a pending
// buffer that is encoded and emitted before the next part, so parts keep the order of the pattern.
// generate_pattern_string does the reverse and adds braces or escapes wherever the bare text would
// parse into different parts. Both directions share the segment wildcard expression, which is how
// a spelled-out wildcard is recognised again.
std::string_view modifier_string(Modifier modifier) {
  switch (modifier) {
    case Modifier::Optional:
      return "?";
    case Modifier::ZeroOrMore:
      return "*";
    case Modifier::OneOrMore:
      return "+";
    case Modifier::None:
      break;
  }
  return "";
}

std::string escape_regexp(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (std::string_view(".+*?^${}()[]|/\\").find(c) != std::string_view::npos) out.push_back('\\');
    out.push_back(c);
  }
  return out;
}

std::string escape_pattern(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (std::string_view("+*?:{}()\\").find(c) != std::string_view::npos) out.push_back('\\');
    out.push_back(c);
  }
  return out;
}

// For the delimiter "/" this gives "[^\/]+?", the shortest non-empty run without a slash; an empty
// delimiter gives "[^]+?".
std::string segment_wildcard_regexp(const Options& options) { return "[^" + escape_regexp(options.delimiter) + "]+?"; }

namespace {

class PatternParser {
 public:
  PatternParser(std::string_view input, const Options& options, EncodingCallback encode)
      : m_options(options), m_encode(encode), m_segment_wildcard(segment_wildcard_regexp(options)) {
    m_tokens = tokenize(decode_utf8(input), Policy::Strict);
  }

  // Works once per parser, since it moves the parts out at the end.
  std::vector<Part> run() {
    while (m_index < m_tokens.size()) {
      const Token* char_token = try_consume(TokenType::Char);
      const Token* name_token = try_consume(TokenType::Name);
      // The name is passed along because an asterisk straight after a name is its modifier, not a
      // wildcard: ":a*" is one repeated group.
      const Token* regexp_or_wildcard = try_consume_regexp_or_wildcard(name_token);
      if (name_token || regexp_or_wildcard) {
        std::string prefix = char_token ? char_token->value : "";
        // Only the configured prefix character binds to the group. In a pathname, "/:id" has the
        // prefix "/", while in "a:id" the "a" becomes fixed text before it.
        if (!prefix.empty() && prefix != m_options.prefix) {
          m_pending += prefix;
          prefix.clear();
        }
        flush_pending();
        const Token* modifier = try_consume_modifier();
        add_part(prefix, name_token, regexp_or_wildcard, "", modifier);
        continue;
      }
      const Token* fixed = char_token ? char_token : try_consume(TokenType::EscapedChar);
      if (fixed) {
        m_pending += fixed->value;
        continue;
      }
      if (try_consume(TokenType::Open)) {
        std::string prefix = consume_text();
        name_token = try_consume(TokenType::Name);
        regexp_or_wildcard = try_consume_regexp_or_wildcard(name_token);
        std::string suffix = consume_text();
        consume_required(TokenType::Close);
        const Token* modifier = try_consume_modifier();
        add_part(prefix, name_token, regexp_or_wildcard, suffix, modifier);
        continue;
      }
      // Only the end token is acceptable here, so a stray "}" or a modifier with nothing to modify
      // fails.
      flush_pending();
      consume_required(TokenType::End);
    }
    return std::move(m_parts);
  }

 private:
  const Token* try_consume(TokenType type) {
    if (m_index >= m_tokens.size() || m_tokens[m_index].type != type) return nullptr;
    // The pointer stays valid for the whole run because the token list does not change after
    // construction.
    return &m_tokens[m_index++];
  }
  const Token* try_consume_modifier() {
    const Token* token = try_consume(TokenType::OtherModifier);
    return token ? token : try_consume(TokenType::Asterisk);
  }
  const Token* try_consume_regexp_or_wildcard(const Token* name_token) {
    const Token* token = try_consume(TokenType::Regexp);
    if (!name_token && !token) token = try_consume(TokenType::Asterisk);
    return token;
  }
  void consume_required(TokenType type) {
    if (!try_consume(type)) fail("Invalid pattern: unexpected token");
  }
  std::string consume_text() {
    std::string result;
    for (;;) {
      const Token* token = try_consume(TokenType::Char);
      if (!token) token = try_consume(TokenType::EscapedChar);
      if (!token) break;
      result += token->value;
    }
    return result;
  }
  void flush_pending() {
    if (m_pending.empty()) return;
    // Text is encoded as one joined run rather than per character, so the callback sees all
    // adjacent fixed text together.
    std::string encoded = m_encode(m_pending);
    m_pending.clear();
    m_parts.push_back(Part{PartType::FixedText, std::move(encoded), Modifier::None, "", "", ""});
  }

  void add_part(const std::string& prefix, const Token* name_token, const Token* regexp_or_wildcard,
                const std::string& suffix, const Token* modifier_token) {
    Modifier modifier = Modifier::None;
    if (modifier_token) {
      modifier = modifier_token->value == "?"   ? Modifier::Optional
                 : modifier_token->value == "*" ? Modifier::ZeroOrMore
                                                : Modifier::OneOrMore;
    }
    // Braces without a group or modifier mean nothing by themselves: "a{b}c" collects into the
    // single fixed text "abc". The suffix is empty here, because the prefix already took all the
    // text.
    if (!name_token && !regexp_or_wildcard && modifier == Modifier::None) {
      m_pending += prefix;
      return;
    }
    flush_pending();
    if (!name_token && !regexp_or_wildcard) {
      // Braces around nothing, as in "{}?", add no part.
      if (prefix.empty()) return;
      m_parts.push_back(Part{PartType::FixedText, m_encode(prefix), modifier, "", "", ""});
      return;
    }
    std::string regexp_value;
    if (!regexp_or_wildcard) {
      regexp_value = m_segment_wildcard;
    } else if (regexp_or_wildcard->type == TokenType::Asterisk) {
      regexp_value = kFullWildcard;
    } else {
      regexp_value = regexp_or_wildcard->value;
    }
    PartType type = PartType::Regexp;
    // Comparing the text makes equivalent spellings equal: "(.*)" and "*" both become a full
    // wildcard. The value is cleared because the type now says it all.
    if (regexp_value == m_segment_wildcard) {
      type = PartType::SegmentWildcard;
      regexp_value.clear();
    } else if (regexp_value == kFullWildcard) {
      type = PartType::FullWildcard;
      regexp_value.clear();
    }
    std::string name;
    if (name_token) {
      name = name_token->value;
    } else {
      name = std::to_string(m_next_numeric_name++);
    }
    for (const Part& part : m_parts) {
      if (part.name == name) fail("Invalid pattern: duplicate group name");
    }
    m_parts.push_back(
        Part{type, std::move(regexp_value), modifier, std::move(name), m_encode(prefix), m_encode(suffix)});
  }

  // Held by reference, so the options must outlive the parser.
  const Options& m_options;
  EncodingCallback m_encode;
  std::string m_segment_wildcard;
  std::vector<Token> m_tokens;
  std::vector<Part> m_parts;
  std::string m_pending;
  std::size_t m_index = 0;
  std::size_t m_next_numeric_name = 0;
};

}  // namespace

std::vector<Part> parse_pattern(std::string_view input, const Options& options, EncodingCallback encode) {
  return PatternParser(input, options, encode).run();
}

std::string generate_pattern_string(const std::vector<Part>& parts, const Options& options) {
  const std::string segment = segment_wildcard_regexp(options);
  const char32_t prefix_cp = options.prefix.empty() ? 0 : first_code_point(options.prefix);
  std::string result;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    const Part& part = parts[i];
    const Part* previous = i > 0 ? &parts[i - 1] : nullptr;
    const Part* next = i + 1 < parts.size() ? &parts[i + 1] : nullptr;
    if (part.type == PartType::FixedText) {
      if (part.modifier == Modifier::None) {
        result += escape_pattern(part.value);
      } else {
        result += "{" + escape_pattern(part.value) + "}";
        result += modifier_string(part.modifier);
      }
      continue;
    }
    // Automatic names start with a digit, and they are left out of the output because parsing
    // assigns them again.
    bool custom_name = !is_ascii_digit(static_cast<unsigned char>(part.name[0]));
    bool needs_grouping = !part.suffix.empty() || (!part.prefix.empty() && part.prefix != options.prefix);
    // A bare name would swallow what follows it. A group "a" before the fixed text "b" is written
    // "{:a}b", since ":ab" is a single name; before an unnamed group, "(x)" would be read as the
    // expression of "a".
    if (!needs_grouping && custom_name && part.type == PartType::SegmentWildcard && part.modifier == Modifier::None &&
        next && next->prefix.empty() && next->suffix.empty()) {
      if (next->type == PartType::FixedText) {
        if (!next->value.empty() && is_valid_name_code_point(first_code_point(next->value), false))
          needs_grouping = true;
      } else if (is_ascii_digit(static_cast<unsigned char>(next->name[0]))) {
        needs_grouping = true;
      }
    }
    // Without braces, the last character of the preceding text would be taken as this group's
    // prefix: "/{:id}" must not turn into "/:id".
    if (!needs_grouping && part.prefix.empty() && previous && previous->type == PartType::FixedText &&
        !previous->value.empty() && prefix_cp != 0 && last_code_point(previous->value) == prefix_cp) {
      needs_grouping = true;
    }
    if (needs_grouping) result += "{";
    result += escape_pattern(part.prefix);
    if (custom_name) result += ":" + part.name;
    if (part.type == PartType::Regexp) {
      result += "(" + part.value + ")";
    } else if (part.type == PartType::SegmentWildcard && !custom_name) {
      // An unnamed segment wildcard has no short form, so its expression is spelled out, and
      // add_part maps it back to the same type.
      result += "(" + segment + ")";
    } else if (part.type == PartType::FullWildcard) {
      // A bare "*" right after an unmodified group would be read as that group's modifier, so
      // "(x)(.*)" keeps its parentheses.
      if (!custom_name && (!previous || previous->type == PartType::FixedText || previous->modifier != Modifier::None ||
                           needs_grouping || !part.prefix.empty())) {
        result += "*";
      } else {
        result += "(";
        result += kFullWildcard;
        result += ")";
      }
    }
    // The backslash ends the name: the suffix "b" after the group "a" is written "{:a\b}", not
    // "{:ab}".
    if (part.type == PartType::SegmentWildcard && custom_name && !part.suffix.empty() &&
        is_valid_name_code_point(first_code_point(part.suffix), false)) {
      result += "\\";
    }
    result += escape_pattern(part.suffix);
    if (needs_grouping) result += "}";
    result += modifier_string(part.modifier);
  }
  return result;
}

}  // namespace harbor::support::url_pattern
