// Standard Base64 (RFC 4648 section 4) with "=" padding.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "harbor/support/result.h"

namespace harbor::support {

std::string base64_encode(std::span<const std::uint8_t> data);
std::string base64_encode(std::string_view data);

/// Strict decoding: the length is a multiple of 4, only the alphabet's characters, at
/// most two "=" and only at the end, and unused bits of the last character zero. The
/// error names the first fault and its offset. No whitespace is skipped.
Result<std::vector<std::uint8_t>> base64_decode(std::string_view text);

}  // namespace harbor::support
