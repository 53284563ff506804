/*
 * Checks the Base64 encoder and decoder against each other and against fixed texts. Good input
 * goes through both directions, while malformed input must yield an error naming the fault and,
 * except for a wrong length, its offset.
 */
#include "harbor/support/base64.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using harbor::support::base64_decode;
using harbor::support::base64_encode;

// Copies by iterator range, so zero bytes survive.
std::string as_text(const std::vector<std::uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

struct RoundTrip {
  std::string data;
  std::string encoded;
};

TEST(Base64, EncodesAndDecodesTheStandardVectors) {
  // The explicit lengths keep zero bytes that a plain literal would end at. `f` is 01100110:
  // 011001 gives `Z`, 10 padded with four zero bits gives `g`, and two `=` fill the group.
  const RoundTrip cases[] = {
      {"", ""},
      {"f", "Zg=="},
      {"fo", "Zm8="},
      {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="},
      {"fooba", "Zm9vYmE="},
      {"foobar", "Zm9vYmFy"},
      {std::string("\xFF\xFE\x00", 3), "//4A"},
      {std::string("\xFB\xFF", 2), "+/8="},
      {std::string("\0", 1), "AA=="},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(base64_encode(c.data), c.encoded) << c.encoded;
    const auto decoded = base64_decode(c.encoded);
    ASSERT_TRUE(decoded) << c.encoded << ": " << decoded.error().message;
    EXPECT_EQ(as_text(*decoded), c.data) << c.encoded;
  }
}

TEST(Base64, DecodesTheUpdateKeyFile) {
  const std::string key =
      "dW50cnVzdGVkIGNvbW1lbnQ6IG1pbmlzaWduIHB1YmxpYyBrZXkgQ0Q5MzNBQzI4Q0M5RUFBRQpSV1N1NnNtTXdqcVR6WHpQMnZya1l4S1Zu"
      "WkVUTHE5YnV4WGprbVpmdit2a1lxbjVUaXZ6VGY0awo=";
  const auto decoded = base64_decode(key);
  ASSERT_TRUE(decoded) << decoded.error().message;
  EXPECT_EQ(as_text(*decoded).substr(0, 56), "untrusted comment: minisign public key CD933AC28CC9EAAE\n");
  // The first line takes 56 of these 113 bytes. As 113 is two more than a multiple of 3, the
  // encoded text ends in a single `=`.
  EXPECT_EQ(decoded->size(), 113u);
  EXPECT_EQ(base64_encode(*decoded), key);
}

struct Bad {
  const char* text;
  const char* error;
};

TEST(Base64, RejectsMalformedInputWithItsFault) {
  // The length is checked before the characters, so a trailing newline is reported as length 5. In
  // `Zh==` the `h` is 100001, whose low four bits belong to no byte and must be zero; accepting
  // them would give one byte string several encodings.
  const Bad cases[] = {
      {"Zg=", "invalid Base64: length 3 is not a multiple of 4"},
      {"Zm9v\n", "invalid Base64: length 5 is not a multiple of 4"},
      {"Zm 9", "invalid Base64: invalid character at offset 2"},
      {"Zm9-", "invalid Base64: invalid character at offset 3"},  // URL-safe alphabet
      {"Zg=a", "invalid Base64: padding before the end at offset 2"},
      {"Zg==Zm8=", "invalid Base64: padding before the end at offset 2"},
      {"====", "invalid Base64: padding before the end at offset 0"},
      {"A===", "invalid Base64: padding before the end at offset 1"},
      {"Zh==", "invalid Base64: non-zero bits before padding at offset 1"},
      {"Zm9=", "invalid Base64: non-zero bits before padding at offset 2"},
  };
  for (const auto& c : cases) {
    const auto decoded = base64_decode(c.text);
    ASSERT_FALSE(decoded) << c.text;
    EXPECT_EQ(decoded.error().message, c.error) << c.text;
  }
}

}  // namespace
