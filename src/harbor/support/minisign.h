// Minisign public keys and signatures (Ed25519; pre-hashed with BLAKE2b-512 or legacy),
// verified with libgcrypt.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "harbor/support/result.h"

namespace harbor::support {

inline constexpr std::string_view kMinisignEncodingError = "Invalid encoding in minisign data";

struct MinisignPublicKey {
  std::array<char, 2> algorithm{};  // "Ed" (second letter in either case) or "SL"
  std::array<std::uint8_t, 8> key_id{};
  std::string key;  // the raw public key
};

struct MinisignSignature {
  std::array<char, 2> algorithm{};  // "Ed" legacy, "ED" pre-hashed
  std::array<std::uint8_t, 8> key_id{};
  std::string signature;  // 64 bytes for Ed25519
  std::string trusted_comment;
  std::string global_signature;  // 64 bytes
};

/// Reads the text of a public-key file: an untrusted comment line, then the key line.
Result<MinisignPublicKey> parse_minisign_public_key(std::string_view file_text);
/// Reads the text of a signature file (four lines).
Result<MinisignSignature> parse_minisign_signature(std::string_view file_text);

/// Checks the key id, the algorithm, the signature over `data` and the global signature.
Result<void> verify_minisign(const MinisignPublicKey& key, const MinisignSignature& signature,
                             std::span<const std::uint8_t> data);

}  // namespace harbor::support
