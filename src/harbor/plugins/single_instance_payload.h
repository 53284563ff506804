// The hand-over message of a second start: its two forms, built and read as pure functions.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace harbor::plugins {

/// The form a second start sends: working directory, then 0x00 before each argument.
inline constexpr std::uint64_t kHandOverForm = 1543;
/// An older form, still read: the text before the first 0x00, pieces separated by "|".
inline constexpr std::uint64_t kBarHandOverForm = 1542;

/// What a hand-over carries: the sender's arguments (program path first) and directory.
struct HandOver {
  std::string cwd;
  std::vector<std::string> args;
  bool operator==(const HandOver&) const = default;
};

/// The form-1543 payload of UTF-8 texts (no terminating NUL).
std::string build_hand_over_payload(std::string_view cwd, std::span<const std::string> args);

/// Reads a message of `form`; nothing for a form other than the two above. Null `data`
/// counts as no bytes; invalid UTF-8 reaches the result as U+FFFD.
std::optional<HandOver> read_hand_over(std::uint64_t form, const char* data, std::size_t size);

}  // namespace harbor::plugins
