// The constructor string parser: a pattern string to the components of an init.
#include "harbor/support/url_pattern/constructor_string.h"

#include <algorithm>
#include <initializer_list>

#include "harbor/support/url_pattern/canonicalize.h"
#include "harbor/support/url_pattern/code_points.h"
#include "harbor/support/url_pattern/component.h"
#include "harbor/support/url_pattern/tokenizer.h"

namespace harbor::support::url_pattern {

namespace {

class ConstructorStringParser {
 public:
  explicit ConstructorStringParser(std::string_view input)
      : m_input(decode_utf8(input)), m_tokens(tokenize(m_input, Policy::Lenient)) {}

  UrlPatternInit run() {
    while (m_token_index < m_tokens.size()) {
      // Reset on each round; change_state() and rewind() set it to 0 so that the token they moved
      // to is read next instead of skipped.
      m_token_increment = 1;
      if (m_tokens[m_token_index].type == TokenType::End) {
        // No protocol suffix was found, so the string is relative. Its first token picks the
        // component: "#h" is a hash, "?q" a search, and other text a pathname.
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
        // Stores the last component, whose text runs up to the End token.
        change_state(State::Done, 0);
        break;
      }
      // Delimiters inside braces belong to the group and must not end a component, so tokens are
      // passed over until the group closes.
      if (m_tokens[m_token_index].type == TokenType::Open) {
        ++m_group_depth;
        m_token_index += m_token_increment;
        continue;
      }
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
    // A hostname without a port gets an explicit empty port instead of leaving it unset.
    if (m_result.hostname && !m_result.port) m_result.port = "";
    return std::move(m_result);
  }

 private:
  enum class State { Init, Protocol, Authority, Username, Password, Hostname, Port, Pathname, Search, Hash, Done };

  void step() {
    switch (m_state) {
      case State::Init:
        // Finding the ":" only proves that a protocol exists. The second pass, in Protocol, meets
        // the same ":" and stores the text before it.
        if (is_protocol_suffix()) rewind_and_set_state(State::Protocol);
        break;
      case State::Protocol:
        if (is_protocol_suffix()) {
          // Must run before change_state(), which moves the component start and reads the flag for
          // the default pathname.
          compute_protocol_matches_special_scheme();
          State next = State::Pathname;
          std::size_t skip = 1;
          if (next_is_authority_slashes()) {
            next = State::Authority;
            skip = 3;
          } else if (m_protocol_matches_special_scheme) {
            // A special scheme has an authority even without slashes, so only the ":" is skipped.
            next = State::Authority;
          }
          change_state(next, skip);
        }
        break;
      case State::Authority:
        // This state only looks ahead: an "@" means credentials come first, while a path, search
        // or hash start means that the text was a hostname.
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
        // Colons inside brackets are part of an IPv6 address. In "[::1]:80" only the last ":" is
        // seen at depth 0 and starts the port.
        if (is_non_special_char(m_token_index, "[")) {
          ++m_ipv6_depth;
        } else if (is_non_special_char(m_token_index, "]")) {
          --m_ipv6_depth;
        } else if (is_non_special_char(m_token_index, ":") && m_ipv6_depth == 0) {
          change_state(State::Port, 1);
        } else if (is_pathname_start()) {
          // Skips nothing, since the "/" belongs to the pathname; "?" and "#" are skipped because
          // they are not part of their component.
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

  // Returns null for Init, Authority and Done, which have no text of their own to store.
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
      default:
        return nullptr;
    }
  }

  // Stores the text from the component start to the current token, then starts the new component
  // skip tokens later. The store has to come first, as it depends on the old state and start.
  void change_state(State new_state, std::size_t skip) {
    if (auto* target = field(m_state)) *target = make_component_string();
    // Components jumped over get defaults, because the string has fixed what precedes the new one.
    // A relative string, coming from Init, and the end of input leave the others unset.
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

  // An index past the end yields the last token, so looking two tokens ahead needs no bounds
  // check.
  const Token& safe_token(std::size_t index) const {
    return index < m_tokens.size() ? m_tokens[index] : m_tokens.back();
  }
  // The type matters as well as the text: a "?" read as a modifier does not count, while an
  // escaped character does.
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
  // A "?" may also be a modifier. After a name, regexp group, closing brace or asterisk it is one,
  // as in "/:id?"; after plain text, as in "/x?q", it starts the search.
  bool is_search_prefix() const {
    if (is_non_special_char(m_token_index, "?")) return true;
    if (m_tokens[m_token_index].value != "?") return false;
    if (m_token_index == 0) return true;
    TokenType previous = safe_token(m_token_index - 1).type;
    return !(previous == TokenType::Name || previous == TokenType::Regexp || previous == TokenType::Close ||
             previous == TokenType::Asterisk);
  }

  // Token indexes count code points of m_input, the unit that to_utf8 expects. The current token
  // is excluded.
  std::string make_component_string() const {
    const Token& token = m_tokens[m_token_index];
    std::size_t start = safe_token(m_component_start).index;
    return to_utf8(m_input, start, token.index);
  }

  // The protocol may itself be a pattern, so it is compiled and tried against the special schemes.
  // One that does not compile raises its error out of run().
  void compute_protocol_matches_special_scheme() {
    Component protocol = compile_component(make_component_string(), canonicalize_protocol, kDefaultOptions);
    m_protocol_matches_special_scheme = matches_special_scheme(protocol);
  }

  // Must stay declared before m_tokens, whose initialiser tokenizes it.
  std::u32string m_input;
  std::vector<Token> m_tokens;
  UrlPatternInit m_result;
  // Token index, not a text offset, at which the current component begins; rewind() returns here.
  std::size_t m_component_start = 0;
  std::size_t m_token_index = 0;
  std::size_t m_token_increment = 1;
  std::size_t m_group_depth = 0;
  int m_ipv6_depth = 0;
  bool m_protocol_matches_special_scheme = false;
  State m_state = State::Init;
};

}  // namespace

// Builds a new parser for each call, since run() moves the result out and cannot be repeated.
UrlPatternInit parse_constructor_string(std::string_view input) { return ConstructorStringParser(input).run(); }

}  // namespace harbor::support::url_pattern
