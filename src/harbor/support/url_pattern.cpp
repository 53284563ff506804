// URL Pattern Standard (https://urlpattern.spec.whatwg.org/).
//
// A pattern is compiled once into eight components. Each component keeps its part list
// and the cheapest matcher that reproduces the standard's regular expression: a full
// wildcard, a fixed string, a backtracking walk over the part list (fixed text and
// wildcards without modifiers), or std::regex for everything else (regexp groups and
// modifiers). Matching never parses the pattern again.
#include "harbor/support/url_pattern.h"

#include <algorithm>
#include <array>
#include <regex>
#include <utility>
#include <vector>

namespace harbor::support {

namespace {

// The standard's algorithms throw a TypeError from deep inside; this error travels to the
// public entry points of this file, which turn it into a Result or a non-match.
struct PatternError {
  std::string message;
};

[[noreturn]] void fail(std::string message) { throw PatternError{std::move(message)}; }

// ---- Code points -----------------------------------------------------------------------

std::u32string decode_utf8(std::string_view text) {
  std::u32string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    auto byte = static_cast<unsigned char>(text[i]);
    // The lead byte gives the sequence length. 0 marks a byte that cannot start a sequence, such
    // as a stray continuation byte.
    int length = byte < 0x80 ? 1 : (byte >> 5) == 0x6 ? 2 : (byte >> 4) == 0xE ? 3 : (byte >> 3) == 0x1E ? 4 : 0;
    // A bad or cut-off sequence costs one byte and one U+FFFD, and decoding resumes at the next
    // byte. In "\xC3" followed by "A" the "A" therefore survives.
    if (length == 0 || i + static_cast<std::size_t>(length) > text.size()) {
      out.push_back(0xFFFD);
      ++i;
      continue;
    }
    // Keeps the payload bits of the lead byte; each continuation byte then adds six. For C3 A9
    // that is 3, then (3 << 6) | 0x29 = 0xE9.
    char32_t cp = length == 1 ? byte : length == 2 ? (byte & 0x1F) : length == 3 ? (byte & 0x0F) : (byte & 0x07);
    bool valid = true;
    for (int k = 1; k < length; ++k) {
      auto next = static_cast<unsigned char>(text[i + static_cast<std::size_t>(k)]);
      if ((next & 0xC0) != 0x80) {
        valid = false;
        break;
      }
      cp = (cp << 6) | (next & 0x3F);
    }
    if (!valid) {
      out.push_back(0xFFFD);
      ++i;
      continue;
    }
    out.push_back(cp);
    i += static_cast<std::size_t>(length);
  }
  return out;
}

// The inverse of decode_utf8 for one code point: U+00E9 becomes 0xC0 | 3 and 0x80 | 0x29, the
// bytes C3 A9.
void append_utf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

// `begin` and `end` count code points, not bytes, and an `end` beyond the text is cut off at its
// size.
std::string to_utf8(const std::u32string& text, std::size_t begin, std::size_t end) {
  std::string out;
  for (std::size_t i = begin; i < end && i < text.size(); ++i) append_utf8(out, text[i]);
  return out;
}

// Four bytes are enough for any UTF-8 code point. A following character that the cut splits
// decodes to something behind index 0 and is ignored. Empty text gives 0.
char32_t first_code_point(std::string_view text) {
  auto decoded = decode_utf8(text.substr(0, std::min<std::size_t>(text.size(), 4)));
  return decoded.empty() ? 0 : decoded[0];
}

// Walks back over continuation bytes to the lead byte of the last character, then decodes from
// there. Empty text gives 0.
char32_t last_code_point(std::string_view text) {
  std::size_t start = text.size();
  while (start > 0) {
    --start;
    if ((static_cast<unsigned char>(text[start]) & 0xC0) != 0x80) break;
  }
  auto decoded = decode_utf8(text.substr(start));
  return decoded.empty() ? 0 : decoded[0];
}

bool is_ascii_digit(char32_t c) { return c >= '0' && c <= '9'; }
bool is_ascii_alpha(char32_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Unicode ID_Start / ID_Continue. ASCII is exact; beyond it the code points that are
// clearly not identifier characters (spaces, punctuation, symbols, private use,
// non-characters) are refused and the rest accepted.
bool is_non_identifier(char32_t c) {
  if (c >= 0x80 && c <= 0xBF) return c != 0xAA && c != 0xB5 && c != 0xBA && c != 0xB7;
  if (c == 0xD7 || c == 0xF7) return true;
  if (c >= 0x2000 && c <= 0x206F) return c != 0x200C && c != 0x200D && c != 0x203F && c != 0x2040 && c != 0x2054;
  if (c >= 0x2190 && c <= 0x2BFF) return true;    // arrows, operators, box drawing, shapes, dingbats
  if (c >= 0x1F000 && c <= 0x1FAFF) return true;  // emoji and pictographs
  if (c >= 0x3000 && c <= 0x3004) return true;
  if (c >= 0xD800 && c <= 0xF8FF) return true;  // surrogates, private use
  if (c >= 0xFE10 && c <= 0xFE19) return true;
  if (c == 0xFEFF || (c >= 0xFFF0 && c <= 0xFFFF)) return true;
  // The mask finds the last two code points of each plane, such as U+1FFFE, which are
  // non-characters.
  if ((c & 0xFFFE) == 0xFFFE || c > 0x10FFFF || c >= 0xF0000) return true;
  return false;
}

// `first` asks for the stricter set of a name's opening character. Besides the tokenizer,
// generate_pattern_string uses this with `first` false to learn whether text placed after a name
// would be read as part of it.
bool is_valid_name_code_point(char32_t c, bool first) {
  if (c == '$' || c == '_' || is_ascii_alpha(c)) return true;
  // A digit can continue a name but not open one: ":id2" is a name, ":2" is not. Numeric names
  // thereby stay free for unnamed groups.
  if (c < 0x80) return !first && is_ascii_digit(c);
  if (!first && (c == 0x200C || c == 0x200D)) return true;
  // Joiners, the middle dot and combining marks only continue a name.
  if (first && (c == 0x200C || c == 0x200D || c == 0xB7 || (c >= 0x0300 && c <= 0x036F))) return false;
  return !is_non_identifier(c);
}

// ---- Tokenizer -------------------------------------------------------------------------

enum class TokenType { Open, Close, Regexp, Name, Char, EscapedChar, OtherModifier, Asterisk, End, InvalidChar };
// Strict throws at the first malformed piece and serves the compilation of components. Lenient
// records an InvalidChar token and goes on, as splitting a whole constructor string needs.
enum class Policy { Strict, Lenient };

// `value` holds the text without its syntax: a Name lacks the ":", a Regexp its outer parentheses,
// an EscapedChar the backslash. `index` still points at the first character of that syntax.
struct Token {
  TokenType type;
  std::size_t index;  // in code points of the input
  std::string value;
};

class Tokenizer {
 public:
  // Keeps a reference to the input, which must live until run() returns. run() moves the tokens
  // out, so a tokenizer serves once.
  Tokenizer(const std::u32string& input, Policy policy) : m_input(input), m_policy(policy) {}

  std::vector<Token> run() {
    const std::size_t length = m_input.size();
    while (m_index < length) {
      m_next = m_index;
      char32_t c = next_code_point();
      if (c == '*') {
        add_default(TokenType::Asterisk);
      } else if (c == '+' || c == '?') {
        add_default(TokenType::OtherModifier);
      } else if (c == '\\') {
        // A backslash at the very end has nothing to escape.
        if (m_index == length - 1) {
          error(m_next, m_index);
          continue;
        }
        std::size_t escaped_index = m_next;
        next_code_point();
        // The value is the character after the backslash, so "\:" gives an EscapedChar ":" that
        // the parser treats as plain text.
        add(TokenType::EscapedChar, m_next, escaped_index, m_next - escaped_index);
      } else if (c == '{') {
        add_default(TokenType::Open);
      } else if (c == '}') {
        add_default(TokenType::Close);
      } else if (c == ':') {
        tokenize_name();
      } else if (c == '(') {
        tokenize_regexp();
      } else {
        add_default(TokenType::Char);
      }
    }
    // The list ends with this token, whose index is the input length. ConstructorStringParser
    // relies on both: it slices the last component up to that index and uses the token for reads
    // past the end.
    add(TokenType::End, m_index, m_index, 0);
    return std::move(m_tokens);
  }

 private:
  char32_t next_code_point() { return m_input[m_next++]; }

  void add(TokenType type, std::size_t next_position, std::size_t value_position, std::size_t value_length) {
    // The token records m_index, its own start, before the next line moves m_index on to the
    // following token.
    m_tokens.push_back(Token{type, m_index, to_utf8(m_input, value_position, value_position + value_length)});
    m_index = next_position;
  }
  void add_default(TokenType type) { add(type, m_next, m_index, m_next - m_index); }

  // In lenient mode the token covers value_position up to next_position, and scanning goes on from
  // there, so run() still makes progress.
  void error(std::size_t next_position, std::size_t value_position) {
    if (m_policy == Policy::Strict) fail("Invalid pattern: unexpected character");
    add(TokenType::InvalidChar, next_position, value_position, next_position - value_position);
  }

  void tokenize_name() {
    std::size_t name_position = m_next;
    const std::size_t name_start = name_position;
    while (name_position < m_input.size()) {
      m_next = name_position;
      char32_t c = next_code_point();
      // m_next has already moved past the refused character, but name_position has not. ":a-b"
      // thus ends the name after "a" and leaves "-" for the next token.
      if (!is_valid_name_code_point(c, name_position == name_start)) break;
      name_position = m_next;
    }
    if (name_position <= name_start) {
      error(name_start, m_index);
      return;
    }
    add(TokenType::Name, name_position, name_start, name_position - name_start);
  }

  // Finds the parenthesis that closes the group by counting depth. On an error in lenient mode
  // only the "(" becomes an InvalidChar, and the text behind it is tokenized normally.
  void tokenize_regexp() {
    const std::size_t length = m_input.size();
    std::size_t depth = 1;
    std::size_t position = m_next;
    const std::size_t start = position;
    while (position < length) {
      m_next = position;
      char32_t c = next_code_point();
      // Regexp groups are limited to ASCII, and a leading "?" is refused because the group would
      // then no longer be a plain capture.
      if (c > 0x7F || (position == start && c == '?')) {
        error(start, m_index);
        return;
      }
      if (c == '\\') {
        if (position == length - 1) {
          error(start, m_index);
          return;
        }
        if (next_code_point() > 0x7F) {
          error(start, m_index);
          return;
        }
        // Skips the escaped character too, so the ")" of "\)" does not close the group.
        position = m_next;
        continue;
      }
      if (c == ')') {
        if (--depth == 0) {
          position = m_next;
          break;
        }
      } else if (c == '(') {
        ++depth;
        if (position == length - 1) {
          error(start, m_index);
          return;
        }
        // Peeks at the character after a nested "(", which has to be "?", so bare capturing groups
        // are refused. Going back to `temporary` lets the loop read the "?" as an ordinary
        // character.
        std::size_t temporary = m_next;
        if (next_code_point() != '?') {
          error(start, m_index);
          return;
        }
        m_next = temporary;
      }
      position = m_next;
    }
    // The second test catches the empty group "()". The depth test has to come first: with an
    // unclosed "(" at the end of the input, `position` equals `start` and the subtraction would
    // wrap.
    if (depth != 0 || position - start - 1 == 0) {
      error(start, m_index);
      return;
    }
    // `position` is already behind the ")", hence the extra 1. For "(ab)", start is 1 and position
    // 4, which gives a length of 2.
    add(TokenType::Regexp, position, start, position - start - 1);
  }

  const std::u32string& m_input;
  Policy m_policy;
  std::vector<Token> m_tokens;
  // Start of the token being read; m_next is the read position, which may run ahead of it and is
  // set back at the start of each token.
  std::size_t m_index = 0;
  std::size_t m_next = 0;
};

// ---- Parts -----------------------------------------------------------------------------

enum class PartType { FixedText, Regexp, SegmentWildcard, FullWildcard };
enum class Modifier { None, Optional, ZeroOrMore, OneOrMore };

// `value` is encoded text for FixedText, the expression's source for Regexp, and empty for both
// wildcards. Only FixedText parts have an empty name. `prefix` and `suffix` belong to the group,
// so its modifier repeats or drops them along with it.
struct Part {
  PartType type;
  std::string value;
  Modifier modifier = Modifier::None;
  std::string name, prefix, suffix;
};

// `delimiter` is the character a segment wildcard stops at. `prefix` is the character that,
// directly before a group, is drawn into it.
struct Options {
  std::string delimiter;  // one code point or empty
  std::string prefix;     // one code point or empty
  bool ignore_case = false;
};

const Options kDefaultOptions{};
const Options kHostnameOptions{".", "", false};
// With "/" as prefix, "/a/:id?" makes the slash before ":id" optional together with the group, so
// "/a" matches as well.
const Options kPathnameOptions{"/", "/", false};

// Also compared with what the user wrote, so that "(.*)" and "*" give the same part.
constexpr std::string_view kFullWildcard = ".*";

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

// Makes text that the tokenizer reads back as the same literal. Used when a pattern string is
// written out and when parts of a base URL enter a pattern.
std::string escape_pattern(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (std::string_view("+*?:{}()\\").find(c) != std::string_view::npos) out.push_back('\\');
    out.push_back(c);
  }
  return out;
}

// For "/" this is "[^\/]+?". An empty delimiter gives "[^]+?", which generate_regexp replaces for
// std::regex, while the parser and the pattern string keep this spelling.
std::string segment_wildcard_regexp(const Options& options) { return "[^" + escape_regexp(options.delimiter) + "]+?"; }

using EncodingCallback = std::string (*)(std::string_view);

// Turns the tokens of one component into parts. Literal text gathers in m_pending until a group or
// the end flushes it, so neighbouring characters become one FixedText part and `encode` sees the
// whole run at once.
class PatternParser {
 public:
  PatternParser(std::string_view input, const Options& options, EncodingCallback encode)
      : m_options(options), m_encode(encode), m_segment_wildcard(segment_wildcard_regexp(options)) {
    m_tokens = Tokenizer(decode_utf8(input), Policy::Strict).run();
  }

  std::vector<Part> run() {
    while (m_index < m_tokens.size()) {
      // The order of these three attempts decides the grammar: an optional character, then a name,
      // then an expression. "/:id(\d+)" is taken whole in one round.
      const Token* char_token = try_consume(TokenType::Char);
      const Token* name_token = try_consume(TokenType::Name);
      const Token* regexp_or_wildcard = try_consume_regexp_or_wildcard(name_token);
      if (name_token || regexp_or_wildcard) {
        std::string prefix = char_token ? char_token->value : "";
        // Only the configured prefix character joins the group. In "a:id" the "a" is ordinary text
        // and goes to the pending run.
        if (!prefix.empty() && prefix != m_options.prefix) {
          m_pending += prefix;
          prefix.clear();
        }
        // The text before the group has to become a part first, or the parts would be out of
        // order.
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
      // "{before:name(expr)after}": each piece inside the braces is optional, but the closing
      // brace is not. A nested "{" therefore fails at consume_required.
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
      flush_pending();
      // Whatever no rule above has taken has to be the end. A stray "}" or the "+" of "a+" fails
      // here, since a modifier needs a group in front of it.
      consume_required(TokenType::End);
    }
    return std::move(m_parts);
  }

 private:
  // The returned pointer stays valid for the parser's life, since m_tokens is not changed after
  // construction.
  const Token* try_consume(TokenType type) {
    if (m_index >= m_tokens.size() || m_tokens[m_index].type != type) return nullptr;
    return &m_tokens[m_index++];
  }
  const Token* try_consume_modifier() {
    const Token* token = try_consume(TokenType::OtherModifier);
    return token ? token : try_consume(TokenType::Asterisk);
  }
  const Token* try_consume_regexp_or_wildcard(const Token* name_token) {
    const Token* token = try_consume(TokenType::Regexp);
    // After a name, "*" is left for the modifier: ":id*" repeats the group. Without a name it is a
    // wildcard, and in "**" the second one is the modifier.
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
    // The callback may throw a PatternError, for example for text that is no valid hostname;
    // compilation then stops.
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
    // Braces around bare text without a modifier have no effect, so "{a}b" ends up as one
    // FixedText "ab". The suffix is empty here, because the first consume_text has already taken
    // the whole text.
    if (!name_token && !regexp_or_wildcard && modifier == Modifier::None) {
      m_pending += prefix;
      return;
    }
    flush_pending();
    if (!name_token && !regexp_or_wildcard) {
      // "{}?" repeats nothing and leaves no part behind.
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
    // An expression spelled exactly like a wildcard becomes that wildcard, so it can use the
    // cheaper matchers. Its value is cleared to make both spellings the same part.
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
      // Unnamed groups are numbered "0", "1" and so on, counting only themselves. A written name
      // cannot start with a digit, so the two kinds do not collide.
      name = std::to_string(m_next_numeric_name++);
    }
    // Names become keys of the result's groups, so a second use would hide the first. FixedText
    // parts cannot match here, as their names are empty.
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
  // `i` is both input and output: it stands on "[" at entry and behind the matching "]" on return.
  // That is what lets the function call itself for nested classes.
  ++i;  // "["
  bool negated = false;
  if (i < value.size() && value[i] == '^') {
    negated = true;
    ++i;
  }
  std::string simple;                 // the operands a plain class can hold
  std::vector<std::string> operands;  // every operand as an atom, for "&&" and "--"
  std::vector<std::string> nested;    // nested classes of a union
  // '&' or '-' once an operator has been read, 0 for a plain class or a union.
  char op = 0;
  while (i < value.size() && value[i] != ']') {
    // Tested before single characters, so "--" is not mistaken for the start of a range.
    if (value.substr(i, 2) == "&&" || value.substr(i, 2) == "--") {
      op = value[i];
      i += 2;
      continue;
    }
    if (value[i] == '[') {
      // The recursive call moves `i` past the nested class. The atom goes into both lists, because
      // an operator may still follow.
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
    // Joins a range such as "a-z" into one operand. A "-" before "]" is a literal, and one before
    // another "-" belongs to the operator.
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
  // The first operand consumes the character and the others only look ahead. "[a-z--[aeiou]]"
  // gives "(?:(?![aeiou])[a-z])", a lower-case consonant.
  if (op != 0 && operands.size() >= 2) {
    atom = "(?:";
    for (std::size_t k = 1; k < operands.size(); ++k) atom += (op == '&' ? "(?=" : "(?!") + operands[k] + ")";
    atom += operands[0] + ")";
  } else if (nested.empty()) {
    return (negated ? "[^" : "[") + simple + "]";
  } else {
    atom = "(?:";
    // A union becomes an alternation: "[a[bc]]" gives "(?:[a]|[bc])".
    if (!simple.empty()) atom += "[" + simple + "]|";
    for (std::size_t k = 0; k < nested.size(); ++k) atom += (k ? "|" : "") + nested[k];
    atom += ")";
  }
  // A lookahead consumes nothing, so the negated form adds "[\s\S]", any one character, behind it.
  return negated ? "(?:(?!" + atom + ")[\\s\\S])" : atom;
}

// A regexp group as std::regex (ECMAScript) takes it. Named groups "(?<x>...)" become plain
// groups, since std::regex has no names; *captures counts them so that the component's own
// groups can be found behind them.
std::string std_regexp_group(std::string_view value, std::size_t* captures) {
  std::string out;
  for (std::size_t i = 0; i < value.size();) {
    const char c = value[i];
    // Escapes are copied whole, so "\(" is not counted as a group and "\[" does not open a class.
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
    // "(?<=" and "(?<!" look similar but are lookbehinds, not names, so they are not rewritten
    // here.
    if (c == '(' && value.substr(i + 1, 2) == "?<" && i + 3 < value.size() && value[i + 3] != '=' &&
        value[i + 3] != '!') {
      auto close = value.find('>', i + 3);
      if (close == std::string_view::npos) fail("Invalid pattern: unterminated group name");
      out.push_back('(');
      ++*captures;
      i = close + 1;
      continue;
    }
    // Forms such as "(?:" and "(?=" capture nothing and must not be counted.
    if (c == '(' && value.substr(i + 1, 1) != "?") ++*captures;
    out.push_back(c);
    ++i;
  }
  return out;
}

// The regular expression of a part list, in a form std::regex (ECMAScript) accepts, with
// the submatch index of each named part.
std::string generate_regexp(const std::vector<Part>& parts, const Options& options, std::vector<std::size_t>& groups) {
  // "[^]" (any character) is "[\s\S]" for std::regex.
  const std::string segment = options.delimiter.empty() ? std::string("[\\s\\S]+?") : segment_wildcard_regexp(options);
  std::string result = "^";
  // Submatch 0 is the whole match, so the first group has index 1.
  std::size_t next_group = 1;
  for (const Part& part : parts) {
    if (part.type == PartType::FixedText) {
      if (part.modifier == Modifier::None) {
        result += escape_regexp(part.value);
      } else {
        // The extra group makes the modifier apply to the whole text and not just to its last
        // character.
        result += "(?:" + escape_regexp(part.value) + ")";
        result += modifier_string(part.modifier);
      }
      continue;
    }
    // One entry for each part that is not FixedText, in part order. compile_component fills
    // `names` in the same order, so both lists share their indexes.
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
      // Captures inside the user's expression take indexes as well. "(a(?<y>b)c)(d)" becomes
      // "^(a(b)c)(d)$", and the second part has index 3, not 2.
      next_group += inner;
    }
    std::string modifier(modifier_string(part.modifier));
    bool single = part.modifier == Modifier::None || part.modifier == Modifier::Optional;
    if (part.prefix.empty() && part.suffix.empty()) {
      // For a repeated group the modifier sits inside the capture. "((?:x)+)" captures the whole
      // run, where "(x)+" would keep only the last round.
      result += single ? "(" + value + ")" + modifier : "((?:" + value + ")" + modifier + ")";
      continue;
    }
    if (single) {
      // Prefix and suffix sit inside the optional group but outside the capture: "/:id?" gives
      // "(?:\/([^\/]+?))?", and the slash is not part of the value.
      result += "(?:" + escape_regexp(part.prefix) + "(" + value + ")" + escape_regexp(part.suffix) + ")" + modifier;
      continue;
    }
    // Between two rounds the suffix of one and the prefix of the next must appear. "/:p+" on
    // "/a/b" matches "a", then "/b", and captures "a/b" without the first slash.
    result += "(?:" + escape_regexp(part.prefix) + "((?:" + value + ")(?:" + escape_regexp(part.suffix) +
              escape_regexp(part.prefix) + "(?:" + value + "))*)" + escape_regexp(part.suffix) + ")";
    // The expression above needs at least one round, so "*" makes all of it optional.
    if (part.modifier == Modifier::ZeroOrMore) result += "?";
  }
  return result + "$";
}

// Writes the parts back as a normalised pattern string. Braces and escapes are added where the
// plain spelling would be parsed into different parts.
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
    // Numeric names belong to unnamed groups and are not written out. Reading name[0] is sound
    // because each part that reaches this line has a name.
    bool custom_name = !is_ascii_digit(static_cast<unsigned char>(part.name[0]));
    // A suffix, or a prefix other than the automatic one, can only be expressed inside braces.
    bool needs_grouping = !part.suffix.empty() || (!part.prefix.empty() && part.prefix != options.prefix);
    // Checks whether what follows would be absorbed by the name. ":id" before the text "x" would
    // read as ":idx", and before an unnamed group "(a)" that group would become the expression of
    // ":id". Braces, as in "{:id}x", keep them apart.
    if (!needs_grouping && custom_name && part.type == PartType::SegmentWildcard && part.modifier == Modifier::None &&
        next && next->prefix.empty() && next->suffix.empty()) {
      if (next->type == PartType::FixedText) {
        if (!next->value.empty() && is_valid_name_code_point(first_code_point(next->value), false))
          needs_grouping = true;
      } else if (is_ascii_digit(static_cast<unsigned char>(next->name[0]))) {
        needs_grouping = true;
      }
    }
    // Text ending in the prefix character would lend it to this group when parsed again. A "/"
    // that is separate text must give "/{:id}", since "/:id" would make it the prefix.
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
      result += "(" + segment + ")";
    } else if (part.type == PartType::FullWildcard) {
      // "*" can be used only where it is not read as something else. Directly after a group
      // without a modifier it would be that group's modifier, and after a name it would repeat the
      // name; "(.*)" is written in those cases.
      if (!custom_name && (!previous || previous->type == PartType::FixedText || previous->modifier != Modifier::None ||
                           needs_grouping || !part.prefix.empty())) {
        result += "*";
      } else {
        result += "(";
        result += kFullWildcard;
        result += ")";
      }
    }
    // Inside the braces a suffix such as "x" would still extend the name, so its first character
    // is escaped: "{:id\x}".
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

// ---- Canonicalisation through the URL parser -------------------------------------------

const Url& dummy_url() {
  // "Create a dummy URL": a special URL, so hosts go through IDNA and paths treat "\" as "/".
  static const Result<Url> dummy = Url::parse("https://dummy.invalid/");
  // Parsed on first use and then shared. The callers copy it before they call a setter.
  if (!dummy) fail("URL parser unavailable: " + dummy.error().message);
  return dummy.value();
}

// Lets the URL parser judge the scheme by putting it in front of a complete URL. An empty value is
// returned as it is, since "://dummy.invalid/" has no scheme to parse.
std::string canonicalize_protocol(std::string_view value) {
  if (value.empty()) return {};
  auto parsed = Url::parse(std::string(value) + "://dummy.invalid/");
  if (!parsed) fail("Invalid protocol");
  return parsed->scheme();
}

std::string canonicalize_username(std::string_view value) {
  if (value.empty()) return {};
  Url url = dummy_url();
  url.set_username(value);
  return url.username();
}

std::string canonicalize_password(std::string_view value) {
  if (value.empty()) return {};
  Url url = dummy_url();
  url.set_password(value);
  return url.password();
}

std::string canonicalize_hostname(std::string_view value) {
  if (value.empty()) return {};
  Url url = dummy_url();
  if (!url.set_hostname(value)) fail("Invalid hostname");
  return url.hostname();
}

// Receives fragments, because groups may split an address, so it cannot parse a whole one. It only
// checks the characters and lowercases them: "[::AB" gives "[::ab".
std::string canonicalize_ipv6_hostname(std::string_view value) {
  std::string result;
  for (char c : value) {
    bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    if (!hex && c != '[' && c != ']' && c != ':') fail("Invalid IPv6 hostname");
    result.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
  }
  return result;
}

std::string canonicalize_port(std::string_view value, std::optional<std::string_view> protocol) {
  if (value.empty()) return {};
  // A non-special dummy keeps every port; the protocol's default port is dropped below.
  static const Result<Url> dummy = Url::parse("fake://dummy.invalid/");
  if (!dummy) fail("URL parser unavailable");
  Url url = dummy.value();
  if (!url.set_port(value)) fail("Invalid port");
  // "443" with "https" becomes empty, as in a parsed URL. port_number() is tested first so that a
  // missing port does not equal a missing default.
  if (protocol && url.port_number() && default_port(*protocol) == url.port_number()) return {};
  return url.port();
}

// Fits the EncodingCallback signature, which has no protocol. For patterns, UrlPattern::parse
// drops the default port before compiling.
std::string canonicalize_port_only(std::string_view value) { return canonicalize_port(value, std::nullopt); }

std::string canonicalize_pathname(std::string_view value) {
  if (value.empty()) return {};
  bool leading_slash = value[0] == '/';
  // A fragment without a leading slash would be given one by the setter. "/-" in front is removed
  // again below: "b" becomes "/-b" and then "b". The "-" also keeps a fragment like ".." from
  // being resolved as a dot segment.
  std::string modified = leading_slash ? std::string(value) : "/-" + std::string(value);
  Url url = dummy_url();
  if (!url.set_pathname(modified)) fail("Invalid pathname");
  std::string result = url.pathname();
  if (!leading_slash) result = result.size() >= 2 ? result.substr(2) : std::string();
  return result;
}

std::string canonicalize_opaque_pathname(std::string_view value) {
  if (value.empty()) return {};
  // "x" in front keeps the path opaque whatever value starts with, and "x" behind keeps
  // trailing spaces from being trimmed as the end of the input.
  auto parsed = Url::parse("a:x" + std::string(value) + "x");
  if (!parsed) fail("Invalid pathname");
  std::string path = parsed->pathname();
  // The added "x" is at the end of the path only if no "?" or "#" came before it; otherwise it
  // went into the search or the hash and nothing may be popped.
  bool tail_in_path =
      parsed->search().empty() && parsed->hash().empty() && value.find_first_of("?#") == std::string_view::npos;
  if (tail_in_path && !path.empty()) path.pop_back();
  return path.empty() ? path : path.substr(1);
}

std::string canonicalize_search(std::string_view value) {
  if (value.empty()) return {};
  Url url = dummy_url();
  url.set_search("?" + std::string(value));  // the setter removes exactly one leading "?"
  // The getter's leading "?" is dropped again, as components are compared without it.
  std::string search = url.search();
  return search.empty() ? search : search.substr(1);
}

std::string canonicalize_hash(std::string_view value) {
  if (value.empty()) return {};
  Url url = dummy_url();
  url.set_hash("#" + std::string(value));
  std::string hash = url.hash();
  return hash.empty() ? hash : hash.substr(1);
}

constexpr std::array<std::string_view, 6> kSpecialSchemes = {"ftp", "file", "http", "https", "ws", "wss"};

bool is_special_scheme(std::string_view scheme) {
  return std::find(kSpecialSchemes.begin(), kSpecialSchemes.end(), scheme) != kSpecialSchemes.end();
}

// ---- Components ------------------------------------------------------------------------

using Captures = std::vector<std::optional<std::pair<std::size_t, std::size_t>>>;

// Case folding covers ASCII letters only; other bytes must be equal.
bool chars_equal(char a, char b, bool ignore_case) {
  if (a == b) return true;
  if (!ignore_case) return false;
  auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  return lower(a) == lower(b);
}

// `pos` must not exceed the input size, or the subtraction wraps. walk() keeps to this by moving
// on only over text it has matched or measured.
bool text_at(std::string_view input, std::size_t pos, std::string_view text, bool ignore_case) {
  if (input.size() - pos < text.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (!chars_equal(input[pos + i], text[i], ignore_case)) return false;
  }
  return true;
}

bool is_continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// The input length up to which the backtracking std::regex executor stays well inside a
// thread's stack (it needs a few hundred bytes per character).
constexpr std::size_t kBoundedRegexInput = 2048;

// One compiled component. `kind` selects the fields that match() uses: `exact`, `parts` with
// `delimiter`, or `regex` with `regex_groups` and `regex_bounded`.
struct Component {
  enum class Kind { Any, Exact, Parts, Regex };

  std::string pattern;
  // In part order; entry i of the captures belongs to names[i].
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

  // `captures` may be null when only the answer matters. Otherwise it receives an offset and a
  // length per name, and nullopt for a group that took no part. Its contents are meaningful only
  // after a true result.
  bool match(std::string_view input, Captures* captures) const {
    switch (kind) {
      case Kind::Any:
        // This kind has exactly one wildcard, so its single group is the whole input.
        if (captures) captures->assign(1, std::make_pair(std::size_t{0}, input.size()));
        return true;
      case Kind::Exact:
        if (captures) captures->clear();
        return input.size() == exact.size() && text_at(input, 0, exact, ignore_case);
      case Kind::Parts: {
        if (captures) captures->assign(names.size(), std::nullopt);
        return walk(input, 0, 0, 0, captures);
      }
      case Kind::Regex: {
        // The backtracking executor could exhaust the stack on such input, so it is reported as no
        // match without being tried.
        if (regex_bounded && input.size() > kBoundedRegexInput) return false;
        std::match_results<std::string_view::const_iterator> m;
        try {
          if (!std::regex_match(input.begin(), input.end(), m, *regex)) return false;
        } catch (const std::regex_error&) {  // error_complexity, error_stack
          return false;
        }
        if (captures) {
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

  // Depth-first walk in the order the regular expression would backtrack: a full wildcard
  // tries the longest text first (".*"), a segment wildcard the shortest ("[^d]+?").
  bool walk(std::string_view input, std::size_t part_index, std::size_t pos, std::size_t group, Captures* slots) const {
    // The match has to use up the whole input, so reaching the last part is not enough.
    if (part_index == parts.size()) return pos == input.size();
    const Part& part = parts[part_index];
    if (part.type == PartType::FixedText) {
      if (!text_at(input, pos, part.value, ignore_case)) return false;
      return walk(input, part_index + 1, pos + part.value.size(), group, slots);
    }
    if (!text_at(input, pos, part.prefix, ignore_case)) return false;
    const std::size_t start = pos + part.prefix.size();
    // Tries one end for the wildcard's text, then matches the rest of the parts. The slot is set
    // before the recursion; if the rest fails, the next attempt overwrites it.
    auto attempt = [&](std::size_t end) {
      if (!text_at(input, end, part.suffix, ignore_case)) return false;
      if (slots) (*slots)[group] = std::make_pair(start, end - start);
      return walk(input, part_index + 1, end + part.suffix.size(), group + 1, slots);
    };
    if (part.type == PartType::FullWildcard) {
      for (std::size_t end = input.size();; --end) {
        // Ends only between characters, so a capture does not cut a UTF-8 sequence in two.
        if ((end == input.size() || !is_continuation(input[end])) && attempt(end)) return true;
        // Leaves before the decrement, so the empty text at `start` is tried and `end` does not
        // run below it.
        if (end == start) break;
      }
    } else {
      // Begins at one byte, as a segment is never empty. For "/:a/:b" on "/x/yz", `a` takes "x";
      // `b` first tries "y", fails because "z" remains, and then takes "yz".
      for (std::size_t end = start + 1; end <= input.size(); ++end) {
        // The delimiter cannot be part of the segment, so longer ends are pointless.
        if (delimiter != 0 && input[end - 1] == delimiter) break;
        if ((end == input.size() || !is_continuation(input[end])) && attempt(end)) return true;
      }
    }
    // Clears what the failed attempts left behind, so an earlier wildcard can go on with its next
    // choice.
    if (slots) (*slots)[group] = std::nullopt;
    return false;
  }
};

// Parses the input, builds the normalised string and picks the matcher. Throws PatternError for a
// bad pattern. `options` is needed only during the call; what matching needs is copied into the
// component.
Component compile_component(std::string_view input, EncodingCallback encode, const Options& options) {
  Component component;
  component.parts = PatternParser(input, options, encode).run();
  component.pattern = generate_pattern_string(component.parts, options);
  component.ignore_case = options.ignore_case;
  component.delimiter = options.delimiter.empty() ? 0 : options.delimiter[0];
  // Stays true while no part has an expression or a modifier, which is what the matchers other
  // than std::regex require.
  bool simple = true;
  bool all_fixed = true;
  for (const Part& part : component.parts) {
    if (part.type != PartType::FixedText) {
      component.names.push_back(part.name);
      all_fixed = false;
    }
    if (part.type == PartType::Regexp) component.has_regexp_groups = true;
    if (part.type == PartType::Regexp || part.modifier != Modifier::None) simple = false;
  }
  const auto& parts = component.parts;
  if (simple && parts.size() == 1 && parts[0].type == PartType::FullWildcard && parts[0].prefix.empty() &&
      parts[0].suffix.empty()) {
    component.kind = Component::Kind::Any;
  } else if (simple && all_fixed) {
    // Includes a pattern without parts: an empty pattern has an empty `exact` and matches only
    // empty input.
    component.kind = Component::Kind::Exact;
    for (const Part& part : parts) component.exact += part.value;
  } else if (simple) {
    component.kind = Component::Kind::Parts;
  } else {
    component.kind = Component::Kind::Regex;
    auto flags = std::regex::ECMAScript;
    if (options.ignore_case) flags |= std::regex::icase;
    // Also fills regex_groups, which match() needs to find the named groups among the submatches.
    const std::string source = generate_regexp(parts, options, component.regex_groups);
    try {
      // libstdc++'s default (backtracking) executor recurses once per input character and
      // overflows the stack on long URLs; its breadth-first executor (__polynomial) does
      // not. It refuses back-references, which then get the backtracking one and a bound
      // on the input length.
      component.regex = std::make_shared<const std::regex>(source, flags | std::regex_constants::__polynomial);
      component.regex_bounded = false;
    } catch (const std::regex_error&) {
      try {
        component.regex = std::make_shared<const std::regex>(source, flags);
        component.regex_bounded = true;
      } catch (const std::regex_error&) {
        fail("Invalid pattern: the regular expression does not compile");
      }
    }
  }
  return component;
}

// True if at least one special scheme matches, so "*" and "http{s}?" both count as special.
bool matches_special_scheme(const Component& protocol) {
  return std::any_of(kSpecialSchemes.begin(), kSpecialSchemes.end(),
                     [&](std::string_view scheme) { return protocol.match(scheme, nullptr); });
}

// ---- Constructor strings ---------------------------------------------------------------

class ConstructorStringParser {
 public:
  // m_tokens is built from m_input, and its tokens hold indexes into it, so m_input has to be
  // declared, and thereby initialised, first.
  explicit ConstructorStringParser(std::string_view input)
      : m_input(decode_utf8(input)), m_tokens(Tokenizer(m_input, Policy::Lenient).run()) {}

  // Moves over the tokens and cuts the input wherever a component ends. States that cannot yet
  // tell what they are reading run ahead and then rewind to the component's start. Changing state
  // or rewinding sets the increment to 0, so the token now current is looked at in the new state.
  UrlPatternInit run() {
    while (m_token_index < m_tokens.size()) {
      m_token_increment = 1;
      if (m_tokens[m_token_index].type == TokenType::End) {
        // The end came without a protocol suffix, so the string is relative. Go back to the start
        // and choose by the first token: "#", "?" or else a pathname. The "#" or "?" is skipped,
        // while a pathname keeps its first character.
        if (m_state == State::Init) {
          rewind();
          if (is_hash_prefix()) {
            change_state(State::Hash, 1);
          } else if (is_search_prefix()) {
            change_state(State::Search, 1);
          } else {
            change_state(State::Pathname, 0);
          }
          m_token_index += m_token_increment;
          continue;
        }
        if (m_state == State::Authority) {
          rewind_and_set_state(State::Hostname);
          m_token_index += m_token_increment;
          continue;
        }
        // Leaving the last state stores its text.
        change_state(State::Done, 0);
        break;
      }
      if (m_tokens[m_token_index].type == TokenType::Open) {
        ++m_group_depth;
        m_token_index += m_token_increment;
        continue;
      }
      // Separators inside braces do not split the string. The closing brace itself goes on to
      // step() once the depth has been lowered.
      if (m_group_depth > 0) {
        if (m_tokens[m_token_index].type == TokenType::Close) {
          --m_group_depth;
        } else {
          m_token_index += m_token_increment;
          continue;
        }
      }
      step();
      m_token_index += m_token_increment;
    }
    // A hostname without a port means the default port, so the port is set to empty. Left unset,
    // it would become "*" later and match any port.
    if (m_result.hostname && !m_result.port) m_result.port = "";
    return std::move(m_result);
  }

 private:
  enum class State { Init, Protocol, Authority, Username, Password, Hostname, Port, Pathname, Search, Hash, Done };

  void step() {
    switch (m_state) {
      case State::Init:
        // The ":" shows that there is a protocol. The rewind lets the Protocol state run from the
        // start and find the same ":" again.
        if (is_protocol_suffix()) rewind_and_set_state(State::Protocol);
        break;
      case State::Protocol:
        if (is_protocol_suffix()) {
          // Has to run before change_state, which moves the component start that the protocol text
          // is cut from.
          compute_protocol_matches_special_scheme();
          State next = State::Pathname;
          std::size_t skip = 1;
          // "://" is three tokens, all skipped. A special scheme leads to an authority even
          // without the slashes, so "https:example.com" has a hostname, while other schemes go on
          // with a pathname.
          if (next_is_authority_slashes()) {
            next = State::Authority;
            skip = 3;
          } else if (m_protocol_matches_special_scheme) {
            next = State::Authority;
          }
          change_state(next, skip);
        }
        break;
      case State::Authority:
        // Only an "@" shows that credentials came first. Either way the text read so far is read
        // again in the state now known to be right.
        if (is_identity_terminator()) {
          rewind_and_set_state(State::Username);
        } else if (is_pathname_start() || is_search_prefix() || is_hash_prefix()) {
          rewind_and_set_state(State::Hostname);
        }
        break;
      case State::Username:
        if (is_password_prefix()) {
          change_state(State::Password, 1);
        } else if (is_identity_terminator()) {
          change_state(State::Hostname, 1);
        }
        break;
      case State::Password:
        if (is_identity_terminator()) change_state(State::Hostname, 1);
        break;
      case State::Hostname:
        // Counts brackets so that a ":" inside "[::1]" does not start the port.
        if (is_non_special_char(m_token_index, "[")) {
          ++m_ipv6_depth;
        } else if (is_non_special_char(m_token_index, "]")) {
          --m_ipv6_depth;
        } else if (is_non_special_char(m_token_index, ":") && m_ipv6_depth == 0) {
          change_state(State::Port, 1);
        } else if (is_pathname_start()) {
          // A skip of 0 keeps the "/" in the pathname, while "?" and "#" are skipped as mere
          // separators.
          change_state(State::Pathname, 0);
        } else if (is_search_prefix()) {
          change_state(State::Search, 1);
        } else if (is_hash_prefix()) {
          change_state(State::Hash, 1);
        }
        break;
      case State::Port:
        if (is_pathname_start()) {
          change_state(State::Pathname, 0);
        } else if (is_search_prefix()) {
          change_state(State::Search, 1);
        } else if (is_hash_prefix()) {
          change_state(State::Hash, 1);
        }
        break;
      case State::Pathname:
        if (is_search_prefix()) {
          change_state(State::Search, 1);
        } else if (is_hash_prefix()) {
          change_state(State::Hash, 1);
        }
        break;
      case State::Search:
        if (is_hash_prefix()) change_state(State::Hash, 1);
        break;
      case State::Hash:
      case State::Done:
        break;
    }
  }

  std::optional<std::string>* field(State state) {
    switch (state) {
      case State::Protocol:
        return &m_result.protocol;
      case State::Username:
        return &m_result.username;
      case State::Password:
        return &m_result.password;
      case State::Hostname:
        return &m_result.hostname;
      case State::Port:
        return &m_result.port;
      case State::Pathname:
        return &m_result.pathname;
      case State::Search:
        return &m_result.search;
      case State::Hash:
        return &m_result.hash;
      // Init, Authority and Done have no component of their own, so leaving them stores nothing.
      default:
        return nullptr;
    }
  }

  void change_state(State new_state, std::size_t skip) {
    // Cuts the finished component, which ends before the current token. This must come before the
    // indexes below are moved.
    if (auto* target = field(m_state)) *target = make_component_string();
    if (m_state != State::Init && new_state != State::Done) {
      auto in = [](State s, std::initializer_list<State> set) {
        return std::find(set.begin(), set.end(), s) != set.end();
      };
      if (in(m_state, {State::Protocol, State::Authority, State::Username, State::Password}) &&
          in(new_state, {State::Port, State::Pathname, State::Search, State::Hash}) && !m_result.hostname) {
        m_result.hostname = "";
      }
      if (in(m_state,
             {State::Protocol, State::Authority, State::Username, State::Password, State::Hostname, State::Port}) &&
          in(new_state, {State::Search, State::Hash}) && !m_result.pathname) {
        m_result.pathname = m_protocol_matches_special_scheme ? "/" : "";
      }
      if (in(m_state, {State::Protocol, State::Authority, State::Username, State::Password, State::Hostname,
                       State::Port, State::Pathname}) &&
          new_state == State::Hash && !m_result.search) {
        m_result.search = "";
      }
    }
    m_state = new_state;
    m_token_index += skip;
    m_component_start = m_token_index;
    // The index already stands on the first token of the new component; a further step would lose
    // it.
    m_token_increment = 0;
  }

  void rewind() {
    m_token_index = m_component_start;
    m_token_increment = 0;
  }
  void rewind_and_set_state(State state) {
    rewind();
    m_state = state;
  }

  // Look-ahead past the end gets the End token, whose empty value equals none of the separators.
  const Token& safe_token(std::size_t index) const {
    return index < m_tokens.size() ? m_tokens[index] : m_tokens.back();
  }
  // Only characters meant literally count. A ":" that opens a name or a "?" that is a modifier has
  // another token type and does not match.
  bool is_non_special_char(std::size_t index, std::string_view value) const {
    const Token& token = safe_token(index);
    if (token.value != value) return false;
    return token.type == TokenType::Char || token.type == TokenType::EscapedChar ||
           token.type == TokenType::InvalidChar;
  }
  bool is_protocol_suffix() const { return is_non_special_char(m_token_index, ":"); }
  bool next_is_authority_slashes() const {
    return is_non_special_char(m_token_index + 1, "/") && is_non_special_char(m_token_index + 2, "/");
  }
  bool is_identity_terminator() const { return is_non_special_char(m_token_index, "@"); }
  bool is_password_prefix() const { return is_non_special_char(m_token_index, ":"); }
  bool is_pathname_start() const { return is_non_special_char(m_token_index, "/"); }
  bool is_hash_prefix() const { return is_non_special_char(m_token_index, "#"); }
  // "?" is ambiguous: it is a modifier after a name, an expression, a closing brace or "*", and
  // starts the search otherwise. In "/a?b" it begins the search, in "/:a?b" it makes the group
  // optional.
  bool is_search_prefix() const {
    if (is_non_special_char(m_token_index, "?")) return true;
    if (m_tokens[m_token_index].value != "?") return false;
    if (m_token_index == 0) return true;
    TokenType previous = safe_token(m_token_index - 1).type;
    return !(previous == TokenType::Name || previous == TokenType::Regexp || previous == TokenType::Close ||
             previous == TokenType::Asterisk);
  }

  // Copies from the original text by token index, so escapes and pattern syntax survive for the
  // later compilation.
  std::string make_component_string() const {
    const Token& token = m_tokens[m_token_index];
    std::size_t start = safe_token(m_component_start).index;
    return to_utf8(m_input, start, token.index);
  }

  // Compiles the protocol text as a pattern, so "http{s}?" is recognised as special. A bad
  // protocol throws from here through run() to UrlPattern::parse.
  void compute_protocol_matches_special_scheme() {
    Component protocol = compile_component(make_component_string(), canonicalize_protocol, kDefaultOptions);
    m_protocol_matches_special_scheme = matches_special_scheme(protocol);
  }

  std::u32string m_input;
  std::vector<Token> m_tokens;
  UrlPatternInit m_result;
  std::size_t m_component_start = 0;
  std::size_t m_token_index = 0;
  // How far the main loop moves after a round: 1 normally, 0 when the index was set directly.
  std::size_t m_token_increment = 1;
  std::size_t m_group_depth = 0;
  int m_ipv6_depth = 0;
  bool m_protocol_matches_special_scheme = false;
  State m_state = State::Init;
};

// ---- URLPatternInit processing ---------------------------------------------------------

enum class InitType { Pattern, Url };

// Text from a base URL is literal, so in a pattern its special characters must be escaped: "/a+b"
// becomes "/a\+b".
std::string process_base_url_string(std::string_view input, InitType type) {
  return type == InitType::Pattern ? escape_pattern(input) : std::string(input);
}

bool is_absolute_pathname(std::string_view input, InitType type) {
  if (input.empty()) return false;
  if (input[0] == '/') return true;
  if (type == InitType::Url || input.size() < 2) return false;
  // In a pattern "\/" and "{/" also begin with a literal slash.
  return (input[0] == '\\' || input[0] == '{') && input[1] == '/';
}

std::string strip_component_prefix(std::string_view value) {
  return std::string(!value.empty() ? value.substr(1) : value);
}

std::string without_leading(std::string_view value, char c) {
  return std::string(!value.empty() && value[0] == c ? value.substr(1) : value);
}

// Merges an init over `defaults` and its base URL. Url mode canonicalises values at once; Pattern
// mode leaves them as written, since compile_component encodes the literal parts later. Throws
// PatternError on bad input.
UrlPatternInit process_init(const UrlPatternInit& init, InitType type, const UrlPatternInit& defaults) {
  UrlPatternInit result = defaults;
  result.base_url.reset();
  std::optional<Url> base;
  if (init.base_url) {
    auto parsed = Url::parse(*init.base_url);
    if (!parsed) fail("Invalid base URL");
    base = std::move(parsed.value());
    const Url& b = *base;
    if (!init.protocol) result.protocol = process_base_url_string(b.scheme(), type);
    // Credentials of the base are not carried into a pattern; there they stay unset, which later
    // means "*".
    if (type != InitType::Pattern && !init.protocol && !init.hostname && !init.port && !init.username) {
      result.username = process_base_url_string(b.username(), type);
    }
    if (type != InitType::Pattern && !init.protocol && !init.hostname && !init.port && !init.username &&
        !init.password) {
      result.password = process_base_url_string(b.password(), type);
    }
    if (!init.protocol && !init.hostname) result.hostname = process_base_url_string(b.hostname(), type);
    if (!init.protocol && !init.hostname && !init.port) result.port = b.port();
    if (!init.protocol && !init.hostname && !init.port && !init.pathname) {
      result.pathname = process_base_url_string(b.pathname(), type);
    }
    if (!init.protocol && !init.hostname && !init.port && !init.pathname && !init.search) {
      result.search = process_base_url_string(strip_component_prefix(b.search()), type);
    }
    if (!init.protocol && !init.hostname && !init.port && !init.pathname && !init.search && !init.hash) {
      result.hash = process_base_url_string(strip_component_prefix(b.hash()), type);
    }
  }
  const bool pattern = type == InitType::Pattern;
  if (init.protocol) {
    std::string stripped = !init.protocol->empty() && init.protocol->back() == ':'
                               ? init.protocol->substr(0, init.protocol->size() - 1)
                               : *init.protocol;
    result.protocol = pattern ? stripped : canonicalize_protocol(stripped);
  }
  if (init.username) result.username = pattern ? *init.username : canonicalize_username(*init.username);
  if (init.password) result.password = pattern ? *init.password : canonicalize_password(*init.password);
  if (init.hostname) result.hostname = pattern ? *init.hostname : canonicalize_hostname(*init.hostname);
  if (init.port) {
    // Uses result.protocol, so the protocol must be settled before the port. It may also have come
    // from the base.
    result.port = pattern ? *init.port : canonicalize_port(*init.port, result.protocol.value_or(""));
  }
  if (init.pathname) {
    std::string pathname = *init.pathname;
    // A relative pathname replaces what follows the last slash of the base path: "c" against
    // "/a/b" gives "/a/c". An opaque base path has no directories to resolve against.
    if (base && !base->has_opaque_path() && !is_absolute_pathname(pathname, type)) {
      std::string base_path = process_base_url_string(base->pathname(), type);
      auto slash = base_path.rfind('/');
      if (slash != std::string::npos) pathname = base_path.substr(0, slash + 1) + pathname;
    }
    if (!pattern) {
      std::string protocol = result.protocol.value_or("");
      // Without a protocol the pathname is treated like that of a special URL.
      pathname = protocol.empty() || is_special_scheme(protocol) ? canonicalize_pathname(pathname)
                                                                 : canonicalize_opaque_pathname(pathname);
    }
    result.pathname = std::move(pathname);
  }
  if (init.search) {
    std::string stripped = without_leading(*init.search, '?');
    result.search = pattern ? stripped : canonicalize_search(stripped);
  }
  if (init.hash) {
    std::string stripped = without_leading(*init.hash, '#');
    result.hash = pattern ? stripped : canonicalize_hash(stripped);
  }
  return result;
}

bool hostname_is_ipv6(std::string_view input) {
  if (input.size() < 2) return false;
  if (input[0] == '[') return true;
  // The bracket may be the first thing in a group or be escaped, as in "{[" and "\[".
  return (input[0] == '{' || input[0] == '\\') && input[1] == '[';
}

}  // namespace

// ---- The pattern -----------------------------------------------------------------------

struct UrlPattern::Compiled {
  Component protocol, username, password, hostname, port, pathname, search, hash;

  // The eight component inputs of a match, in order.
  struct Inputs {
    std::string protocol, username, password, hostname, port, pathname, search, hash;
  };

  // Matches the components in order and stops at the first that fails; the partly filled result is
  // then dropped.
  std::optional<UrlPatternResult> exec(const Inputs& in) const {
    UrlPatternResult result;
    Captures captures;
    auto one = [&](const Component& component, const std::string& input, UrlPatternComponentResult& out) {
      if (!component.match(input, &captures)) return false;
      out.input = input;
      for (std::size_t i = 0; i < component.names.size(); ++i) {
        const auto& slot = i < captures.size() ? captures[i] : std::nullopt;
        // A group that took no part is still listed, without a value, so callers can tell it from
        // an empty match.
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

  bool test(const Inputs& in) const {
    // Null captures spare the matchers the work of storing group positions.
    return protocol.match(in.protocol, nullptr) && username.match(in.username, nullptr) &&
           password.match(in.password, nullptr) && hostname.match(in.hostname, nullptr) &&
           port.match(in.port, nullptr) && pathname.match(in.pathname, nullptr) && search.match(in.search, nullptr) &&
           hash.match(in.hash, nullptr);
  }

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
    std::optional<Url> base;
    if (base_url) {
      auto parsed_base = Url::parse(*base_url);
      if (!parsed_base) return std::nullopt;
      base = std::move(parsed_base.value());
    }
    // `base` is a local that outlives this call, so passing a pointer to it is sound.
    auto parsed = Url::parse(input, base ? &*base : nullptr);
    if (!parsed) return std::nullopt;
    return inputs_of(parsed.value());
  }

  static std::optional<Inputs> inputs_of(const UrlPatternInit& init) {
    try {
      // Starts each component as an empty string, so every field dereferenced below has a value
      // even when the init leaves it out.
      UrlPatternInit empty{"", "", "", "", "", "", "", "", std::nullopt};
      UrlPatternInit applied = process_init(init, InitType::Url, empty);
      return Inputs{*applied.protocol, *applied.username, *applied.password, *applied.hostname,
                    *applied.port,     *applied.pathname, *applied.search,   *applied.hash};
    } catch (const PatternError&) {
      // An init that cannot be canonicalised is a non-match for the caller, not an error.
      return std::nullopt;
    }
  }
};

Result<UrlPattern> UrlPattern::parse(std::string_view input, std::optional<std::string_view> base_url,
                                     UrlPatternOptions options) {
  UrlPatternInit init;
  try {
    init = ConstructorStringParser(input).run();
  } catch (const PatternError& error) {
    return make_error(error.message);
  }
  // Without a protocol the string is relative, and only a base can supply the missing components.
  if (!base_url && !init.protocol) return make_error("Invalid pattern: a relative pattern needs a base URL");
  // The base is just stored here; the other overload parses it and fills in what the string lacks.
  if (base_url) init.base_url = std::string(*base_url);
  return parse(init, options);
}

Result<UrlPattern> UrlPattern::parse(const UrlPatternInit& init, UrlPatternOptions options) {
  try {
    UrlPatternInit processed = process_init(init, InitType::Pattern, UrlPatternInit{});
    for (auto* field : {&processed.protocol, &processed.username, &processed.password, &processed.hostname,
                        &processed.port, &processed.pathname, &processed.search, &processed.hash}) {
      // Whatever neither the init nor the base has set matches anything. Components set to "" are
      // left alone and match only empty input.
      if (!*field) *field = "*";
    }
    if (is_special_scheme(*processed.protocol)) {
      auto port = default_port(*processed.protocol);
      // A parsed URL reports its default port as empty, so "443" with "https" would not match.
      // This compares the literal texts, so it applies only when protocol and port are written
      // without pattern syntax.
      if (port && *processed.port == std::to_string(*port)) processed.port = "";
    }
    auto compiled = std::make_unique<Compiled>();
    compiled->protocol = compile_component(*processed.protocol, canonicalize_protocol, kDefaultOptions);
    compiled->username = compile_component(*processed.username, canonicalize_username, kDefaultOptions);
    compiled->password = compile_component(*processed.password, canonicalize_password, kDefaultOptions);
    compiled->hostname = hostname_is_ipv6(*processed.hostname)
                             ? compile_component(*processed.hostname, canonicalize_ipv6_hostname, kHostnameOptions)
                             : compile_component(*processed.hostname, canonicalize_hostname, kHostnameOptions);
    compiled->port = compile_component(*processed.port, canonicalize_port_only, kDefaultOptions);
    Options compile_options = kDefaultOptions;
    // Only pathname, search and hash can ignore case; the components above were compiled with the
    // default options.
    compile_options.ignore_case = options.ignore_case;
    // Needs the protocol compiled before. If it can match a special scheme, "/" separates segments
    // and is drawn into groups. Otherwise the path is treated as opaque, and ":id" may span
    // slashes.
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

bool UrlPattern::test(const Url& url) const {
  const Compiled& c = *m_compiled;
  // Fetch only the components whose matcher looks at its input: the getters build strings.
  auto check = [](const Component& component, auto&& get) {
    return component.kind == Component::Kind::Any || component.match(get(), nullptr);
  };
  return c.protocol.match(url.scheme(), nullptr) && check(c.username, [&] { return url.username(); }) &&
         check(c.password, [&] { return url.password(); }) && check(c.hostname, [&] { return url.hostname(); }) &&
         check(c.port, [&] { return url.port(); }) && check(c.pathname, [&] { return url.pathname(); }) &&
         check(c.search, [&] { return strip_component_prefix(url.search()); }) &&
         check(c.hash, [&] { return strip_component_prefix(url.hash()); });
}

// Input or a base that does not parse gives false, the same as a URL that does not match.
bool UrlPattern::test(std::string_view input, std::optional<std::string_view> base_url) const {
  auto inputs = Compiled::inputs_of(input, base_url);
  return inputs && m_compiled->test(*inputs);
}

bool UrlPattern::test(const UrlPatternInit& input) const {
  auto inputs = Compiled::inputs_of(input);
  return inputs && m_compiled->test(*inputs);
}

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

// This getter and the ones below return references into the compiled data, which end with this
// pattern or when it is assigned to. They must not be called on a moved-from pattern.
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
// Copies the components, but the compiled std::regex objects are shared through their shared_ptr.
// `other` must not be moved-from, since its pointer would be null.
UrlPattern::UrlPattern(const UrlPattern& other) : m_compiled(std::make_unique<Compiled>(*other.m_compiled)) {}
UrlPattern::UrlPattern(UrlPattern&&) noexcept = default;
UrlPattern& UrlPattern::operator=(const UrlPattern& other) {
  // The copy is made before the old data is released, so if it throws the target keeps its
  // pattern.
  if (this != &other) m_compiled = std::make_unique<Compiled>(*other.m_compiled);
  return *this;
}
UrlPattern& UrlPattern::operator=(UrlPattern&&) noexcept = default;
// Defaulted here, where Compiled is a complete type, as the unique_ptr needs in order to delete
// it.
UrlPattern::~UrlPattern() = default;

}  // namespace harbor::support
