// UTF-8 and the code point classes of pattern names.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace harbor::support::url_pattern {

/// Code points of UTF-8 text, by the one strict decoder of support/utf.h: each ill-formed
/// subpart (an overlong form and an encoded surrogate too) becomes U+FFFD.
std::u32string decode_utf8(std::string_view text);
void append_utf8(std::string& out, char32_t cp);
/// UTF-8 of text[begin, end).
std::string to_utf8(const std::u32string& text, std::size_t begin, std::size_t end);
char32_t first_code_point(std::string_view text);
char32_t last_code_point(std::string_view text);

bool is_ascii_digit(char32_t c);
bool is_ascii_alpha(char32_t c);
/// A code point of a group name (ID_Start when first, ID_Continue after).
bool is_valid_name_code_point(char32_t c, bool first);

}  // namespace harbor::support::url_pattern
