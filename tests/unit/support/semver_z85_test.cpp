#include <gtest/gtest.h>

#include "harbor/support/semver.h"
#include "harbor/support/z85.h"

namespace {

using harbor::support::parse_version;

TEST(SemanticVersion, ParsesTheComponents) {
  auto v = parse_version("1.22.333-alpha.1+build.7");
  ASSERT_TRUE(v.ok()) << v.error().message;
  EXPECT_EQ(v->major, 1u);
  EXPECT_EQ(v->minor, 22u);
  EXPECT_EQ(v->patch, 333u);
  EXPECT_EQ(v->pre, (std::vector<std::string>{"alpha", "1"}));
  EXPECT_EQ(v->build, (std::vector<std::string>{"build", "7"}));
  EXPECT_EQ(v->to_string(), "1.22.333-alpha.1+build.7");
}

TEST(SemanticVersion, RejectsMalformedText) {
  for (const char* text : {"", "1", "1.2", "1.2.3.4", "01.2.3", "1.02.3", "1.2.03", "1.2.3-", "1.2.3-01", "1.2.3+",
                           "1.2.3-a..b", "v1.2.3", "1.2.x", "1.2.3-é", "18446744073709551616.0.0"}) {
    EXPECT_FALSE(parse_version(text).ok()) << text;
  }
}

// Each row sorts strictly before the next (semver.org's precedence example, extended).
TEST(SemanticVersion, PrecedenceOrder) {
  const char* order[] = {"0.1.6",        "0.1.7-alpha",      "0.1.7-alpha.1", "0.1.7-alpha.beta", "0.1.7-beta",
                         "0.1.7-beta.2", "0.1.7-beta.11",    "0.1.7-rc.1",    "0.1.7",            "0.1.8",
                         "0.2.0",        "1.0.0",            "1.0.10",        "10.0.0"};
  for (std::size_t i = 0; i + 1 < std::size(order); ++i) {
    auto a = parse_version(order[i]), b = parse_version(order[i + 1]);
    ASSERT_TRUE(a.ok() && b.ok()) << order[i] << " / " << order[i + 1];
    EXPECT_LT(*a, *b) << order[i] << " < " << order[i + 1];
    EXPECT_GT(*b, *a);
  }
}

TEST(SemanticVersion, BuildMetadataTakesNoPartInPrecedence) {
  EXPECT_EQ(*parse_version("0.1.7+a"), *parse_version("0.1.7+b"));
  EXPECT_EQ(*parse_version("0.1.7"), *parse_version("0.1.7+exp.sha.5114f85"));
}

TEST(Z85, EncodesTheReferenceVector) {
  // ZeroMQ RFC 32's test vector.
  const std::vector<std::uint8_t> bytes{0x86, 0x4F, 0xD2, 0x6F, 0xB5, 0x59, 0xF7, 0x5B};
  EXPECT_EQ(harbor::support::z85_encode(bytes), "HelloWorld");
  EXPECT_EQ(harbor::support::z85_decode("HelloWorld"), bytes);
}

TEST(Z85, RoundTripsExtremesAndRejectsBadInput) {
  const std::vector<std::uint8_t> bytes{0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 1, 2, 3, 4};
  auto text = harbor::support::z85_encode(bytes);
  ASSERT_TRUE(text.has_value());
  EXPECT_EQ(text->size(), 15u);
  EXPECT_EQ(harbor::support::z85_decode(*text), bytes);
  EXPECT_FALSE(harbor::support::z85_encode(std::vector<std::uint8_t>{1, 2, 3}).has_value());
  EXPECT_FALSE(harbor::support::z85_decode("Hell").has_value());       // not a multiple of 5
  EXPECT_FALSE(harbor::support::z85_decode("Hell~").has_value());      // not in the alphabet
  EXPECT_FALSE(harbor::support::z85_decode("%nSc1").has_value());      // above 2^32 - 1
}

}  // namespace
