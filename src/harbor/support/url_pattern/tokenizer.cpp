// The tokenizer of pattern strings.
#include "harbor/support/url_pattern/tokenizer.h"

#include "harbor/support/url_pattern/code_points.h"
#include "harbor/support/url_pattern/error.h"

namespace harbor::support::url_pattern {

namespace {

// Splits a pattern into tokens in one left-to-right pass. m_index marks where the current token
// starts and m_next where reading has got to; add() records the token and moves m_index past it,
// so each branch of run() must end in add() or error() to make progress. Under the strict policy
// error() throws; otherwise it records an invalid character and scanning resumes at the position
// given. The input is held by reference and must outlive the run.
class Tokenizer {
 public:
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
        // A backslash at the very end has nothing to escape, and reading on would pass the end of
        // the input.
        if (m_index == length - 1) {
          error(m_next, m_index);
          continue;
        }
        std::size_t escaped_index = m_next;
        next_code_point();
        // The value leaves out the backslash, so "\*" yields "*".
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
    // The closing token is empty and lets the parser tell a finished pattern from a misplaced
    // token.
    add(TokenType::End, m_index, m_index, 0);
    return std::move(m_tokens);
  }

 private:
  char32_t next_code_point() { return m_input[m_next++]; }

  void add(TokenType type, std::size_t next_position, std::size_t value_position, std::size_t value_length) {
    m_tokens.push_back(Token{type, m_index, to_utf8(m_input, value_position, value_position + value_length)});
    m_index = next_position;
  }
  void add_default(TokenType type) { add(type, m_next, m_index, m_next - m_index); }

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
      if (!is_valid_name_code_point(c, name_position == name_start)) break;
      name_position = m_next;
    }
    // A colon with no name after it is an error spanning just the colon.
    if (name_position <= name_start) {
      error(name_start, m_index);
      return;
    }
    add(TokenType::Name, name_position, name_start, name_position - name_start);
  }

  void tokenize_regexp() {
    const std::size_t length = m_input.size();
    std::size_t depth = 1;
    std::size_t position = m_next;
    const std::size_t start = position;
    while (position < length) {
      m_next = position;
      char32_t c = next_code_point();
      // Expressions must be ASCII and may not open with "?", so "(?:a)" is refused at the top
      // level.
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
        // Skipping the escaped pair keeps "\)" from closing the group.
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
        std::size_t temporary = m_next;
        // A nested group must start with "(?", so "(a(b))" is refused and "(a(?:b))" passes. Plain
        // capturing groups would add submatches of their own.
        if (next_code_point() != '?') {
          error(start, m_index);
          return;
        }
        // Steps back so that the "?" is read again as ordinary content.
        m_next = temporary;
      }
      position = m_next;
    }
    // Depth is tested first because the subtraction would wrap around when nothing follows the
    // "(". For "()" start is 1 and position 2, which gives length 0 and an error.
    if (depth != 0 || position - start - 1 == 0) {
      error(start, m_index);
      return;
    }
    add(TokenType::Regexp, position, start, position - start - 1);
  }

  const std::u32string& m_input;
  Policy m_policy;
  std::vector<Token> m_tokens;
  std::size_t m_index = 0;
  std::size_t m_next = 0;
};

}  // namespace

std::vector<Token> tokenize(const std::u32string& input, Policy policy) { return Tokenizer(input, policy).run(); }

}  // namespace harbor::support::url_pattern
