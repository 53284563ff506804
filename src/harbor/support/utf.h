// The one UTF-8 decoder, and UTF-8 <-> UTF-16 conversion with the WHATWG decoders' error
// handling: every invalid sequence (a maximal subpart of one) and every lone surrogate
// becomes U+FFFD.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace harbor::support {

/// One step of strict UTF-8 decoding.
struct Utf8Step {
  /// The scalar value; nothing where the bytes are ill-formed: a stray continuation byte,
  /// a missing one, an overlong form, an encoded surrogate or a value past U+10FFFF.
  std::optional<char32_t> value;
  /// Bytes taken: the sequence, or the maximal ill-formed subpart (at least one byte).
  std::size_t length = 0;
};

/// Decodes the sequence that starts at `at` (below text.size()).
Utf8Step decode_utf8_at(std::string_view text, std::size_t at);

/// True when the whole text is well-formed UTF-8.
bool is_well_formed_utf8(std::string_view text);

/// UTF-8 to UTF-16. Invalid input never fails: each maximal subpart of an ill-formed
/// sequence becomes one U+FFFD, as the Encoding Standard's UTF-8 decoder does.
std::u16string utf8_to_utf16(std::string_view text);

/// UTF-16 to UTF-8. A lone surrogate becomes U+FFFD.
std::string utf16_to_utf8(std::u16string_view text);

/// The same UTF-8 text with each ill-formed subpart replaced by U+FFFD (EF BF BD).
std::string utf8_scrub(std::string_view text);

/// True when every byte is below 0x80.
bool is_ascii(std::string_view text);

}  // namespace harbor::support
