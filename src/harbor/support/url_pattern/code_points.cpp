// UTF-8 and the code point classes of pattern names.
#include "harbor/support/url_pattern/code_points.h"

#include <algorithm>

#include "harbor/support/utf.h"

namespace harbor::support::url_pattern {

// Converts between UTF-8 and code points and decides which code points may appear in a pattern
// name. Decoding replaces ill-formed input instead of failing, so callers get text for whatever
// bytes they pass. The helpers for the first and last code point decode only the few bytes they
// need, and the name test handles ASCII exactly before it falls back on ranges of refused code
// points.
std::u32string decode_utf8(std::string_view text) {
  std::u32string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const Utf8Step step = decode_utf8_at(text, i);
    out.push_back(step.value.value_or(U'\uFFFD'));
    i += step.length;
  }
  return out;
}

// The branch fixes the sequence length: U+00E9 takes two bytes, C3 A9, and U+20AC takes three, E2
// 82 AC.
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

// begin and end count code points, not bytes; an end past the text is clamped.
std::string to_utf8(const std::u32string& text, std::size_t begin, std::size_t end) {
  std::string out;
  for (std::size_t i = begin; i < end && i < text.size(); ++i) append_utf8(out, text[i]);
  return out;
}

char32_t first_code_point(std::string_view text) {
  // Four bytes hold the longest UTF-8 sequence. The cut may split a later character, but only the
  // first is used.
  auto decoded = decode_utf8(text.substr(0, std::min<std::size_t>(text.size(), 4)));
  return decoded.empty() ? 0 : decoded[0];
}

// Steps back over continuation bytes (10xxxxxx) to the lead byte: for 61 C3 A9 it stops at C3 and
// yields U+00E9. Empty text gives 0.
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

namespace {

// Unicode ID_Start / ID_Continue. ASCII is exact; beyond it the code points that are
// clearly not identifier characters (spaces, punctuation, symbols, private use,
// non-characters) are refused and the rest accepted.
bool is_non_identifier(char32_t c) {
  // U+00B7 passes here because it may continue a name; is_valid_name_code_point refuses it as a
  // first character.
  if (c >= 0x80 && c <= 0xBF) return c != 0xAA && c != 0xB5 && c != 0xBA && c != 0xB7;
  if (c == 0xD7 || c == 0xF7) return true;
  if (c >= 0x2000 && c <= 0x206F) return c != 0x200C && c != 0x200D && c != 0x203F && c != 0x2040 && c != 0x2054;
  if (c >= 0x2190 && c <= 0x2BFF) return true;    // arrows, operators, box drawing, shapes, dingbats
  if (c >= 0x1F000 && c <= 0x1FAFF) return true;  // emoji and pictographs
  if (c >= 0x3000 && c <= 0x3004) return true;
  if (c >= 0xD800 && c <= 0xF8FF) return true;  // surrogates, private use
  if (c >= 0xFE10 && c <= 0xFE19) return true;
  if (c == 0xFEFF || (c >= 0xFFF0 && c <= 0xFFFF)) return true;
  // The mask catches the last two code points of each plane, such as U+1FFFE.
  if ((c & 0xFFFE) == 0xFFFE || c > 0x10FFFF || c >= 0xF0000) return true;
  return false;
}

}  // namespace

bool is_valid_name_code_point(char32_t c, bool first) {
  if (c == '$' || c == '_' || is_ascii_alpha(c)) return true;
  if (c < 0x80) return !first && is_ascii_digit(c);
  if (!first && (c == 0x200C || c == 0x200D)) return true;
  // Joiners, the middle dot and combining marks may continue a name but not start one.
  if (first && (c == 0x200C || c == 0x200D || c == 0xB7 || (c >= 0x0300 && c <= 0x036F))) return false;
  return !is_non_identifier(c);
}

}  // namespace harbor::support::url_pattern
