// The tokenizer of pattern strings and constructor strings.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace harbor::support::url_pattern {

enum class TokenType { Open, Close, Regexp, Name, Char, EscapedChar, OtherModifier, Asterisk, End, InvalidChar };
/// Strict fails on an invalid character; Lenient turns it into an InvalidChar token.
enum class Policy { Strict, Lenient };

struct Token {
  TokenType type;
  std::size_t index;  // in code points of the input
  std::string value;
};

/// The tokens of `input`, ending with an End token.
std::vector<Token> tokenize(const std::u32string& input, Policy policy);

}  // namespace harbor::support::url_pattern
