#include "harbor/support/glob.h"

#include <variant>

namespace harbor::support {
namespace {

struct Literal {
  char c;
};
struct AnyChar {};        // "?"
struct AnySequence {};    // "*", and "**" as the last component
struct AnyComponents {};  // "**/": zero or more whole components
struct CharSet {
  // Bytes compare as unsigned: a range may end in a byte of a UTF-8 sequence.
  struct Range {
    unsigned char first, last;
  };
  std::vector<Range> ranges;
  bool negated = false;
  bool contains(char c) const {
    const auto byte = static_cast<unsigned char>(c);
    bool hit = false;
    for (const Range& r : ranges) hit = hit || (byte >= r.first && byte <= r.last);
    return hit != negated;
  }
};

using Token = std::variant<Literal, AnyChar, AnySequence, AnyComponents, CharSet>;

Result<CharSet> parse_set(std::string_view pattern, std::size_t& i) {
  // pattern[i] is "["; "]" right after "[" or "[!" is a member, not the end.
  std::size_t j = i + 1;
  CharSet set;
  if (j < pattern.size() && pattern[j] == '!') {
    set.negated = true;
    ++j;
  }
  std::size_t start = j;
  while (j < pattern.size() && (pattern[j] != ']' || j == start)) {
    const auto first = static_cast<unsigned char>(pattern[j]);
    if (j + 2 < pattern.size() && pattern[j + 1] == '-' && pattern[j + 2] != ']') {
      const auto last = static_cast<unsigned char>(pattern[j + 2]);
      if (last < first) return make_error("invalid range in glob pattern: " + std::string(pattern));
      set.ranges.push_back({first, last});
      j += 3;
    } else {
      set.ranges.push_back({first, first});
      ++j;
    }
  }
  if (j >= pattern.size()) return make_error("unclosed character set in glob pattern: " + std::string(pattern));
  i = j + 1;
  return set;
}

}  // namespace

struct WindowGlob::Compiled {
  std::string source;
  std::vector<Token> tokens;
  bool literal = true;  // no wildcard at all: plain comparison
};

Result<WindowGlob> compile_glob_pattern(std::string_view pattern) {
  auto compiled = std::make_shared<WindowGlob::Compiled>();
  compiled->source = std::string(pattern);
  std::vector<Token>& tokens = compiled->tokens;
  std::size_t i = 0;
  while (i < pattern.size()) {
    char c = pattern[i];
    if (c == '*') {
      std::size_t run = 0;
      while (i + run < pattern.size() && pattern[i + run] == '*') ++run;
      if (run > 2) return make_error("a wildcard is \"*\" or \"**\", not more: " + compiled->source);
      if (run == 1) {
        tokens.emplace_back(AnySequence{});
        i += 1;
        continue;
      }
      bool starts_component = i == 0 || pattern[i - 1] == '/';
      std::size_t after = i + 2;
      if (!starts_component || (after < pattern.size() && pattern[after] != '/'))
        return make_error("\"**\" must form a whole path component: " + compiled->source);
      if (after == pattern.size()) {
        tokens.emplace_back(AnySequence{});
        i = after;
      } else {
        tokens.emplace_back(AnyComponents{});
        i = after + 1;  // the "/" belongs to the components matched
      }
    } else if (c == '?') {
      tokens.emplace_back(AnyChar{});
      ++i;
    } else if (c == '[') {
      Result<CharSet> set = parse_set(pattern, i);
      if (!set) return set.take_error();
      tokens.emplace_back(std::move(set).value());
    } else {
      tokens.emplace_back(Literal{c});
      ++i;
    }
  }
  for (const Token& t : tokens) compiled->literal = compiled->literal && std::holds_alternative<Literal>(t);
  return WindowGlob(std::move(compiled));
}

const std::string& WindowGlob::source() const { return m_compiled->source; }

bool WindowGlob::matches(std::string_view label) const {
  const Compiled& g = *m_compiled;
  if (g.literal) return label == g.source;

  // Positions of `label` reachable after each token: one sweep over the label per token,
  // so O(tokens x length), without backtracking. The wildcards reach every later position
  // (or every later one behind a "/") from the first position reached before them.
  const std::size_t n = label.size();
  std::vector<char> reach(n + 1, 0), next(n + 1, 0);
  reach[0] = 1;
  for (const Token& token : g.tokens) {
    bool any = false;
    bool reached_before = false;  // some position up to p was reached
    for (std::size_t p = 0; p <= n; ++p) {
      const bool reached_earlier = reached_before;  // some position before p
      reached_before = reached_before || reach[p];
      char out = 0;
      std::visit(
          [&](const auto& t) {
            using T = std::decay_t<decltype(t)>;
            if constexpr (std::is_same_v<T, Literal>) {
              out = p > 0 && reach[p - 1] && label[p - 1] == t.c;
            } else if constexpr (std::is_same_v<T, AnyChar>) {
              out = p > 0 && reach[p - 1];
            } else if constexpr (std::is_same_v<T, CharSet>) {
              out = p > 0 && reach[p - 1] && t.contains(label[p - 1]);
            } else if constexpr (std::is_same_v<T, AnySequence>) {
              out = reached_before;
            } else {  // AnyComponents: nothing, or up to and including any later "/"
              out = reach[p] || (p > 0 && label[p - 1] == '/' && reached_earlier);
            }
          },
          token);
      next[p] = out;
      any = any || out;
    }
    if (!any) return false;
    reach.swap(next);
  }
  return reach[n] != 0;
}

}  // namespace harbor::support
