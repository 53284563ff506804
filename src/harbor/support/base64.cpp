#include "harbor/support/base64.h"

#include <array>

namespace harbor::support {
namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Value of each character, or -1.
constexpr std::array<std::int8_t, 256> kValues = [] {
  std::array<std::int8_t, 256> values{};
  values.fill(-1);
  for (int i = 0; i < 64; ++i) values[static_cast<unsigned char>(kAlphabet[i])] = static_cast<std::int8_t>(i);
  return values;
}();
static_assert(kValues['A'] == 0 && kValues['/'] == 63 && kValues['='] == -1);

}  // namespace

std::string base64_encode(std::span<const std::uint8_t> data) {
  std::string out;
  out.reserve((data.size() + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 3 <= data.size(); i += 3) {
    const std::uint32_t n = (std::uint32_t{data[i]} << 16) | (std::uint32_t{data[i + 1]} << 8) | data[i + 2];
    out += kAlphabet[(n >> 18) & 63];
    out += kAlphabet[(n >> 12) & 63];
    out += kAlphabet[(n >> 6) & 63];
    out += kAlphabet[n & 63];
  }
  const std::size_t rest = data.size() - i;
  if (rest > 0) {
    std::uint32_t n = std::uint32_t{data[i]} << 16;
    if (rest == 2) n |= std::uint32_t{data[i + 1]} << 8;
    out += kAlphabet[(n >> 18) & 63];
    out += kAlphabet[(n >> 12) & 63];
    out += rest == 2 ? kAlphabet[(n >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

std::string base64_encode(std::string_view data) {
  return base64_encode(std::span(reinterpret_cast<const std::uint8_t*>(data.data()), data.size()));
}

Result<std::vector<std::uint8_t>> base64_decode(std::string_view text) {
  if (text.size() % 4 != 0) {
    return make_error("invalid Base64: length " + std::to_string(text.size()) + " is not a multiple of 4");
  }
  std::size_t padding = 0;
  if (!text.empty() && text.back() == '=') padding = text[text.size() - 2] == '=' ? 2 : 1;
  std::vector<std::uint8_t> out;
  out.reserve(text.size() / 4 * 3);
  const std::size_t data_end = text.size() - padding;
  std::uint32_t n = 0;
  for (std::size_t i = 0; i < data_end; ++i) {
    const int value = kValues[static_cast<unsigned char>(text[i])];
    if (value < 0) {
      const std::string what = text[i] == '=' ? "padding before the end" : "invalid character";
      return make_error("invalid Base64: " + what + " at offset " + std::to_string(i));
    }
    n = (n << 6) | static_cast<std::uint32_t>(value);
    if (i % 4 == 3) {
      out.push_back(static_cast<std::uint8_t>(n >> 16));
      out.push_back(static_cast<std::uint8_t>(n >> 8));
      out.push_back(static_cast<std::uint8_t>(n));
      n = 0;
    }
  }
  // The last group: 3 characters give 2 bytes, 2 give 1; the bits left over must be zero,
  // so that each byte string has exactly one encoding.
  if (padding == 1) {
    if (n & 0x3)
      return make_error("invalid Base64: non-zero bits before padding at offset " + std::to_string(data_end - 1));
    out.push_back(static_cast<std::uint8_t>(n >> 10));
    out.push_back(static_cast<std::uint8_t>(n >> 2));
  } else if (padding == 2) {
    if (n & 0xF)
      return make_error("invalid Base64: non-zero bits before padding at offset " + std::to_string(data_end - 1));
    out.push_back(static_cast<std::uint8_t>(n >> 4));
  }
  return out;
}

}  // namespace harbor::support
