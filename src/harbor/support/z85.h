// Z85 (ZeroMQ RFC 32): 4 bytes to 5 printable characters.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace harbor::support {

/// Encodes data whose length is a multiple of 4; nothing otherwise.
std::optional<std::string> z85_encode(std::span<const std::uint8_t> data);
/// Decodes text whose length is a multiple of 5 and whose characters are Z85's.
std::optional<std::vector<std::uint8_t>> z85_decode(std::string_view text);

}  // namespace harbor::support
