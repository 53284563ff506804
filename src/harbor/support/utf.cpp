/*
 * Decodes, checks and converts UTF-8 and UTF-16 text. All UTF-8 reading goes through
 * decode_utf8_at(), which reports one sequence or one ill-formed stretch at a time; the validity
 * check stops at the first bad step, while the conversions go on with U+FFFD. No state is kept
 * between calls.
 */
#include "harbor/support/utf.h"

namespace harbor::support {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Each scalar value to `emit`, each maximal ill-formed subpart as one U+FFFD, as the
// Encoding Standard's UTF-8 decoder does.
template <class Emit>
void decode_utf8(std::string_view text, Emit&& emit) {
  for (std::size_t i = 0; i < text.size();) {
    // ASCII runs skip the general step.
    if (static_cast<unsigned char>(text[i]) < 0x80) {
      emit(static_cast<char32_t>(text[i++]));
      continue;
    }
    const Utf8Step step = decode_utf8_at(text, i);
    emit(step.value.value_or(kReplacement));
    i += step.length;
  }
}

// Expects a scalar value: surrogates and values past U+10FFFF aren't checked here, so callers must
// replace them first. U+00E9 takes the second branch and gives C3 A9.
void append_utf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

}  // namespace

// E2 82 AC starts with value 2, becomes 0x82, then 0x20AC, with length 3.
Utf8Step decode_utf8_at(std::string_view text, std::size_t at) {
  const unsigned lead = static_cast<unsigned char>(text[at]);
  if (lead <= 0x7F) return {lead, 1};
  std::size_t needed = 0;
  char32_t value = 0;
  // The second byte's range rules out overlong forms, surrogates and values past U+10FFFF.
  unsigned lower = 0x80;
  unsigned upper = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    needed = 1;
    value = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    if (lead == 0xE0) lower = 0xA0;
    if (lead == 0xED) upper = 0x9F;
    needed = 2;
    value = lead & 0x0F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    if (lead == 0xF0) lower = 0x90;
    if (lead == 0xF4) upper = 0x8F;
    needed = 3;
    value = lead & 0x07;
  } else {
    return {std::nullopt, 1};
  }
  std::size_t length = 1;
  for (; length <= needed; ++length) {
    // The offending byte isn't counted, so decoding resumes at it: E0 80 fails with length 1, and
    // a text ending after E2 82 fails with length 2.
    if (at + length >= text.size()) return {std::nullopt, length};
    const unsigned byte = static_cast<unsigned char>(text[at + length]);
    if (byte < lower || byte > upper) return {std::nullopt, length};
    // The narrowed range applies to the second byte only.
    lower = 0x80;
    upper = 0xBF;
    value = (value << 6) | (byte & 0x3F);
  }
  return {value, length};
}

bool is_well_formed_utf8(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    const Utf8Step step = decode_utf8_at(text, i);
    if (!step.value) return false;
    i += step.length;
  }
  return true;
}

bool is_ascii(std::string_view text) {
  unsigned char bits = 0;  // no early exit, so the loop vectorises
  for (const char c : text) bits |= static_cast<unsigned char>(c);
  return bits < 0x80;
}

std::u16string utf8_to_utf16(std::string_view text) {
  std::u16string out;
  // Enough for any input, as no step yields more UTF-16 units than the bytes it takes.
  out.reserve(text.size());
  decode_utf8(text, [&](char32_t c) {
    if (c < 0x10000) {
      out += static_cast<char16_t>(c);
    } else {
      // U+1F600 leaves 0xF600, which splits into D83D and DE00.
      c -= 0x10000;
      out += static_cast<char16_t>(0xD800 | (c >> 10));
      out += static_cast<char16_t>(0xDC00 | (c & 0x3FF));
    }
  });
  return out;
}

std::string utf16_to_utf8(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    char32_t c = text[i];
    // The bounds check comes before the look at the next unit, so a high surrogate at the end
    // falls through to the replacement.
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      ++i;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      c = kReplacement;
    }
    append_utf8(out, c);
  }
  return out;
}

std::string utf8_scrub(std::string_view text) {
  std::string out;
  // Only a first guess: one bad byte grows to three.
  out.reserve(text.size());
  decode_utf8(text, [&](char32_t c) { append_utf8(out, c); });
  return out;
}

}  // namespace harbor::support
