// The code point sets and percent-encoding shared by the URL parser (url.cpp) and its
// host parser (url_host.cpp).
#pragma once

#include <array>
#include <string>
#include <string_view>

namespace harbor::support::url_detail {

struct ByteSet {
  std::array<bool, 256> bits{};
  constexpr bool contains(char c) const { return bits[static_cast<unsigned char>(c)]; }
};

// "The C0 control percent-encode set are the C0 controls and all code points greater
// than U+007E (~)", plus the characters each larger set adds.
consteval ByteSet percent_encode_set(std::string_view extra) {
  ByteSet set;
  for (int c = 0; c < 256; ++c) set.bits[c] = c < 0x20 || c > 0x7E;
  for (const char c : extra) set.bits[static_cast<unsigned char>(c)] = true;
  return set;
}

constexpr ByteSet kC0ControlSet = percent_encode_set("");
constexpr ByteSet kFragmentSet = percent_encode_set(" \"<>`");
constexpr ByteSet kQuerySet = percent_encode_set(" \"#<>");
constexpr ByteSet kSpecialQuerySet = percent_encode_set(" \"#<>'");
constexpr ByteSet kPathSet = percent_encode_set(" \"#<>?^`{}");
constexpr ByteSet kUserinfoSet = percent_encode_set(" \"#<>?^`{}/:;=@[\\]|");
static_assert(!kPathSet.contains('/') && kUserinfoSet.contains('/') && kPathSet.contains('\x7F'));

consteval ByteSet byte_set(std::string_view members, bool with_c0_and_delete) {
  ByteSet set;
  if (with_c0_and_delete) {
    for (int c = 0; c < 0x20; ++c) set.bits[c] = true;
    set.bits[0x7F] = true;
  }
  for (const char c : members) set.bits[static_cast<unsigned char>(c)] = true;
  return set;
}

// Forbidden host code points; forbidden domain code points add the C0 controls, "%" and DEL.
constexpr ByteSet kForbiddenHost = byte_set(std::string_view("\0\t\n\r #/:<>?@[\\]^|", 17), false);
constexpr ByteSet kForbiddenDomain = byte_set(std::string_view("\0\t\n\r #/:<>?@[\\]^|%", 18), true);
static_assert(kForbiddenHost.contains('\0') && kForbiddenHost.contains('|') && !kForbiddenHost.contains('%'));
static_assert(kForbiddenDomain.contains('%') && kForbiddenDomain.contains('\x7F') && !kForbiddenDomain.contains('a'));

constexpr bool is_ascii_alpha(int c) { return (c | 0x20) >= 'a' && (c | 0x20) <= 'z'; }
constexpr bool is_ascii_digit(int c) { return c >= '0' && c <= '9'; }
constexpr bool is_ascii_hex(int c) { return is_ascii_digit(c) || ((c | 0x20) >= 'a' && (c | 0x20) <= 'f'); }
constexpr char to_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c | 0x20) : c; }
constexpr int hex_value(int c) { return is_ascii_digit(c) ? c - '0' : (c | 0x20) - 'a' + 10; }

inline void percent_encode_byte(std::string& out, char c) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  const auto b = static_cast<unsigned char>(c);
  out += '%';
  out += kHex[b >> 4];
  out += kHex[b & 0xF];
}

inline void percent_encode(std::string& out, std::string_view input, const ByteSet& set) {
  // Copies runs that need no encoding whole.
  std::size_t run = 0;
  for (std::size_t i = 0; i < input.size(); ++i) {
    if (!set.contains(input[i])) continue;
    out.append(input.data() + run, i - run);
    percent_encode_byte(out, input[i]);
    run = i + 1;
  }
  out.append(input.data() + run, input.size() - run);
}

inline bool ascii_iequals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (to_lower(a[i]) != to_lower(b[i])) return false;
  }
  return true;
}

}  // namespace harbor::support::url_detail
