// The URL Standard's host parser (https://url.spec.whatwg.org/#host-parsing): IPv4,
// IPv6, opaque hosts and domains, and domain to ASCII through the system's IDNA library.
#include "harbor/support/url_host.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <optional>

#include "harbor/support/idna.h"
#include "harbor/support/url.h"
#include "harbor/support/url_code_points.h"
#include "harbor/support/utf.h"

namespace harbor::support {
namespace {

using namespace url_detail;

// IPv4 number parser; values above 2^32 saturate, since callers only compare them.
std::optional<std::uint64_t> parse_ipv4_number(std::string_view input) {
  // An empty part is not a number. That is how "1..2" fails in parse_ipv4, through its empty
  // middle part.
  if (input.empty()) return std::nullopt;
  int radix = 10;
  if (input.size() >= 2 && input[0] == '0' && (input[1] == 'x' || input[1] == 'X')) {
    // The rest may now be empty: "0x" runs the loop zero times and yields 0.
    input.remove_prefix(2);
    radix = 16;
  } else if (input.size() >= 2 && input[0] == '0') {
    // A lone "0" stays decimal. "010" becomes "10" in radix 8 and gives 8, while "08" fails
    // because 8 is not an octal digit.
    input.remove_prefix(1);
    radix = 8;
  }
  std::uint64_t value = 0;
  for (const char c : input) {
    int digit = -1;
    if (radix == 16 && is_ascii_hex(c)) digit = hex_value(c);
    if (radix == 10 && is_ascii_digit(c)) digit = c - '0';
    if (radix == 8 && c >= '0' && c <= '7') digit = c - '0';
    if (digit < 0) return std::nullopt;
    value = value * static_cast<std::uint64_t>(radix) + static_cast<std::uint64_t>(digit);
    // The cap keeps the next multiplication far below 64 bits however long the part is. 2^40 still
    // exceeds the largest limit parse_ipv4 checks, 2^32, so a capped value is refused there.
    if (value > (std::uint64_t{1} << 40)) value = std::uint64_t{1} << 40;
  }
  return value;
}

// Looks only at the last label, after dropping one trailing dot: "1.2.3.4." is judged by "4" and
// "a.0x1f" by "0x1f". A true result commits parse_host to IPv4.
bool ends_in_a_number(std::string_view input) {
  if (input.empty()) return false;
  if (input.back() == '.') input.remove_suffix(1);
  const std::size_t dot = input.rfind('.');
  const std::string_view last = dot == std::string_view::npos ? input : input.substr(dot + 1);
  // Plain digits count even where the number parser refuses them. "a.09" is bad octal, yet it
  // returns true here, so the host fails in parse_ipv4 instead of passing as a domain.
  if (!last.empty()) {
    bool digits = true;
    for (const char c : last) digits = digits && is_ascii_digit(c);
    if (digits) return true;
  }
  return parse_ipv4_number(last).has_value();
}

// Takes one to four parts. Each part but the last fills one byte, and the last fills the bytes
// that remain.
Result<std::uint32_t> parse_ipv4(std::string_view input) {
  std::array<std::uint64_t, 4> numbers{};
  std::size_t count = 0;
  if (!input.empty() && input.back() == '.') input.remove_suffix(1);
  while (true) {
    const std::size_t dot = input.find('.');
    const std::string_view part = input.substr(0, dot);
    // Tested before the part is stored, so a fifth part cannot write past the array.
    if (count == 4) return make_error("IPv4-too-many-parts");
    const auto number = parse_ipv4_number(part);
    if (!number) return make_error("IPv4-non-numeric-part");
    numbers[count++] = *number;
    if (dot == std::string_view::npos) break;
    input.remove_prefix(dot + 1);
  }
  for (std::size_t i = 0; i + 1 < count; ++i) {
    if (numbers[i] > 255) return make_error("IPv4-out-of-range-part");
  }
  // With `count` parts the last one covers 5 - count bytes: below 2^32 for one part, below 65536
  // for three, below 256 for four.
  if (numbers[count - 1] >= (std::uint64_t{1} << (8 * (5 - count)))) return make_error("IPv4-out-of-range-part");
  std::uint64_t ipv4 = numbers[count - 1];
  // For "1.2.3" the sum is 3 + (1 << 24) + (2 << 16) = 0x01020003, which is 1.2.0.3.
  for (std::size_t i = 0; i + 1 < count; ++i) ipv4 += numbers[i] << (8 * (3 - i));
  return static_cast<std::uint32_t>(ipv4);
}

std::string serialize_ipv4(std::uint32_t address) {
  std::string out;
  for (int i = 3; i >= 0; --i) {
    out += std::to_string((address >> (8 * i)) & 0xFF);
    if (i != 0) out += '.';
  }
  return out;
}

using Ipv6Address = std::array<std::uint16_t, 8>;

// Expects the text between the brackets. Pieces are stored from the left as they are read;
// `compress` remembers the index just after a "::", and the pieces behind it are moved to the end
// once the input is used up.
Result<Ipv6Address> parse_ipv6(std::string_view input) {
  Ipv6Address address{};
  int piece_index = 0;
  int compress = -1;
  std::size_t p = 0;
  // Yields -1 past the end, a value no byte can have, so the code below can look ahead without
  // checking bounds.
  const auto at = [&](std::size_t i) -> int { return i < input.size() ? static_cast<unsigned char>(input[i]) : -1; };
  if (at(p) == ':') {
    if (at(p + 1) != ':') return make_error("IPv6-invalid-compression");
    p += 2;
    // The "::" stands for at least one zero piece, so it takes up an index itself. For "::1" the
    // next piece goes to index 1, and index 0 stays zero.
    compress = ++piece_index;
  }
  while (at(p) != -1) {
    if (piece_index == 8) return make_error("IPv6-too-many-pieces");
    if (at(p) == ':') {
      if (compress != -1) return make_error("IPv6-multiple-compression");
      ++p;
      compress = ++piece_index;
      continue;
    }
    unsigned value = 0;
    std::size_t length = 0;
    while (length < 4 && is_ascii_hex(at(p))) {
      value = value * 16 + static_cast<unsigned>(hex_value(at(p)));
      ++p;
      ++length;
    }
    if (at(p) == '.') {
      if (length == 0) return make_error("IPv4-in-IPv6-invalid-code-point");
      // The digits were read as hex; step back to read them again as decimal.
      p -= length;
      // The dotted form fills two pieces, so index 6 is the last at which it can start.
      if (piece_index > 6) return make_error("IPv4-in-IPv6-too-many-pieces");
      int numbers_seen = 0;
      while (at(p) != -1) {
        int ipv4_piece = -1;
        if (numbers_seen > 0) {
          if (at(p) == '.' && numbers_seen < 4) {
            ++p;
          } else {
            return make_error("IPv4-in-IPv6-invalid-code-point");
          }
        }
        if (!is_ascii_digit(at(p))) return make_error("IPv4-in-IPv6-invalid-code-point");
        while (is_ascii_digit(at(p))) {
          const int number = at(p) - '0';
          if (ipv4_piece == -1) {
            ipv4_piece = number;
          } else if (ipv4_piece == 0) {
            // A second digit after a leading 0 is refused, so "01" is no valid part.
            return make_error("IPv4-in-IPv6-invalid-code-point");
          } else {
            ipv4_piece = ipv4_piece * 10 + number;
          }
          if (ipv4_piece > 255) return make_error("IPv4-in-IPv6-out-of-range-part");
          ++p;
        }
        address[piece_index] = static_cast<std::uint16_t>(address[piece_index] * 0x100 + ipv4_piece);
        ++numbers_seen;
        if (numbers_seen == 2 || numbers_seen == 4) ++piece_index;
      }
      if (numbers_seen != 4) return make_error("IPv4-in-IPv6-too-few-parts");
      break;
    }
    if (at(p) == ':') {
      ++p;
      // A single ":" may not end the address. In "1::" the second ":" is still there, and the next
      // round takes it as the compression.
      if (at(p) == -1) return make_error("IPv6-invalid-code-point");
    } else if (at(p) != -1) {
      return make_error("IPv6-invalid-code-point");
    }
    address[piece_index++] = static_cast<std::uint16_t>(value);
  }
  // Moves the pieces read after "::" to the end, last one first, swapping zeros into the gap.
  // "1::2:3" holds 1,0,2,3 with compress 2, so two swaps put 3 at index 7 and 2 at index 6.
  if (compress != -1) {
    int swaps = piece_index - compress;
    piece_index = 7;
    while (piece_index != 0 && swaps > 0) {
      std::swap(address[piece_index], address[compress + swaps - 1]);
      --piece_index;
      --swaps;
    }
  } else if (piece_index != 8) {
    return make_error("IPv6-too-few-pieces");
  }
  return address;
}

std::string serialize_ipv6(const Ipv6Address& address) {
  // Compress the first longest run of two or more zero pieces.
  int compress = -1;
  // Starting at 1 leaves a lone zero piece written out, and the strict comparison below keeps the
  // first of two equally long runs.
  int best = 1;
  for (int i = 0; i < 8;) {
    if (address[i] != 0) {
      ++i;
      continue;
    }
    int j = i;
    while (j < 8 && address[j] == 0) ++j;
    if (j - i > best) {
      best = j - i;
      compress = i;
    }
    i = j;
  }
  std::string out = "[";
  bool ignore0 = false;
  for (int i = 0; i < 8; ++i) {
    if (ignore0 && address[i] == 0) continue;
    ignore0 = false;
    if (compress == i) {
      // After an earlier piece its own ":" is already written, so one more completes the "::". At
      // index 0 both are needed.
      out += i == 0 ? "::" : ":";
      ignore0 = true;
      continue;
    }
    char buffer[8];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, address[i], 16).ptr;
    out.append(buffer, end);
    if (i != 7) out += ':';
  }
  out += ']';
  return out;
}

Result<std::string> parse_opaque_host(std::string_view input) {
  for (const char c : input) {
    if (kForbiddenHost.contains(c)) return make_error("host-invalid-code-point");
  }
  std::string out;
  out.reserve(input.size());
  percent_encode(out, input, kC0ControlSet);
  return out;
}

// Lowercases only what it appends, so labels already in `out` stay as they are.
void ascii_lowercase_into(std::string& out, std::string_view text) {
  const std::size_t from = out.size();
  out.append(text);
  for (std::size_t i = from; i < out.size(); ++i) out[i] = to_lower(out[i]);
}

// The label separators of UTS #46: "." and the ideographic and fullwidth full stops
// U+3002, U+FF0E and U+FF61, which its mapping turns into ".". Returns the separator's
// length at `i`, or 0.
std::size_t label_separator_at(std::string_view s, std::size_t i) {
  if (s[i] == '.') return 1;
  if (i + 3 > s.size()) return 0;
  const std::string_view three = s.substr(i, 3);
  return three == "\xE3\x80\x82" || three == "\xEF\xBC\x8E" || three == "\xEF\xBD\xA1" ? 3 : 0;
}

// The checks beStrict adds (UseSTD3ASCIIRules, CheckHyphens, VerifyDnsLength), on the
// ASCII result: the libraries skip them for labels that are ASCII already, and Wine's
// IdnToAscii refuses even "b\u00FCcher.example" under its STD3 flag.
bool is_strict_valid_domain(std::string_view domain) {
  if (!domain.empty() && domain.back() == '.') domain.remove_suffix(1);  // the root label
  if (domain.empty() || domain.size() > 253) return false;
  std::size_t start = 0;
  while (true) {
    // Without a further dot, npos is cut down to the size, so the last label runs through the same
    // checks.
    const std::size_t dot = std::min(domain.find('.', start), domain.size());
    const std::string_view label = domain.substr(start, dot - start);
    if (label.empty() || label.size() > 63 || label.front() == '-' || label.back() == '-') return false;
    // Hyphens in the third and fourth place are reserved for "xn--" labels: "ab--c" is refused.
    // The comparison expects lower case.
    if (label.size() >= 4 && label.substr(2, 2) == "--" && label.substr(0, 2) != "xn") return false;
    for (const char c : label) {
      if (!(is_ascii_alpha(c) || is_ascii_digit(c) || c == '-')) return false;
    }
    if (dot == domain.size()) return true;
    start = dot + 1;
  }
}

}  // namespace

Result<std::string> domain_to_ascii(std::string_view domain, bool be_strict) {
  if (be_strict) {
    std::string out;
    if (is_ascii(domain)) {
      ascii_lowercase_into(out, domain);
    } else {
      auto result = platform::idna_to_ascii(utf8_scrub(domain));
      if (!result) return make_error("domain-to-ASCII");
      out = std::move(*result);
    }
    if (!is_strict_valid_domain(out)) return make_error("domain-to-ASCII");
    return out;
  }
  // An ASCII domain only lowercases: the URL Standard leaves its Punycode unchecked, and
  // most hosts never reach the library.
  std::string out;
  out.reserve(domain.size());
  if (is_ascii(domain)) {
    if (domain.empty()) return make_error("domain-to-ASCII");
    ascii_lowercase_into(out, domain);
    return out;
  }
  // Otherwise label by label, so that the ASCII labels keep the rules above (no hyphen
  // or length limits) and only the others meet the library's stricter checks.
  const std::string text = utf8_scrub(domain);
  std::size_t start = 0;
  for (std::size_t i = 0;; ++i) {
    // The end of the text counts as a separator, so the last label is handled by the same code as
    // the others.
    const std::size_t separator = i < text.size() ? label_separator_at(text, i) : 1;
    if (separator == 0) continue;
    const std::string_view label = std::string_view(text).substr(start, i - start);
    // An "xn--" label is ASCII but goes to the library all the same, so its Punycode is checked
    // here.
    if (is_ascii(label) && !(label.size() >= 4 && ascii_iequals(label.substr(0, 4), "xn--"))) {
      ascii_lowercase_into(out, label);
    } else {
      auto ascii = platform::idna_to_ascii(label);
      if (!ascii) return make_error("domain-to-ASCII");
      out += *ascii;
    }
    if (i >= text.size()) break;
    out += '.';
    // Together with the loop's ++i this steps over the whole separator: for three bytes at index
    // 3, i becomes 5, `start` 6, and the next round begins at 6.
    i += separator - 1;
    start = i + 1;
  }
  // The text was not empty, but IDNA mapping can drop characters such as the soft hyphen and leave
  // nothing.
  if (out.empty()) return make_error("domain-to-ASCII");
  return out;
}

namespace url_detail {

// The host parser; returns the serialised host.
Result<std::string> parse_host(std::string_view input, bool is_opaque) {
  if (!input.empty() && input.front() == '[') {
    // The size check also keeps size() - 2 below from wrapping.
    if (input.size() < 2 || input.back() != ']') return make_error("IPv6-unclosed");
    auto address = parse_ipv6(input.substr(1, input.size() - 2));
    if (!address) return address.take_error();
    return serialize_ipv6(*address);
  }
  if (is_opaque) return parse_opaque_host(input);
  auto ascii_domain = input.find('%') == std::string_view::npos ? domain_to_ascii(input, false)
                                                                : domain_to_ascii(percent_decode(input), false);
  if (!ascii_domain) return ascii_domain;
  // Checked after decoding and mapping, since both can bring in new characters: "a%2Fb" has become
  // "a/b" by now.
  for (const char c : *ascii_domain) {
    if (kForbiddenDomain.contains(c)) return make_error("domain-invalid-code-point");
  }
  // Tested on the converted name, so digits that IDNA maps to ASCII count too. A failure in
  // parse_ipv4 fails the host; it does not fall back to a domain.
  if (ends_in_a_number(*ascii_domain)) {
    auto address = parse_ipv4(*ascii_domain);
    if (!address) return address.take_error();
    return serialize_ipv4(*address);
  }
  return ascii_domain;
}

}  // namespace url_detail

}  // namespace harbor::support
