// The event-name rule and the bridge read page bytes with one strict UTF-8 decoder: a name
// the bridge would have to repair (overlong forms, encoded surrogates, values past
// U+10FFFF, truncated or stray bytes) is refused, and a well-formed letter passes both.
#include <gtest/gtest.h>

#include <string>

#include "harbor/bridge/request.h"
#include "harbor/events/listeners.h"
#include "harbor/support/utf.h"

namespace {

struct Bytes {
  const char* name;
  std::string text;  // each decodes, when well formed, to letters only
  bool well_formed;
};

std::string percent_encoded(const std::string& bytes) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char b : bytes) out += {'%', kHex[b >> 4], kHex[b & 15]};
  return out;
}

TEST(StrictUtf8, TheEventRuleAndTheBridgeJudgeTheSameBytesAlike) {
  const Bytes cases[] = {
      {"two-byte letter", "a\xC3\xA9", true},
      {"three-byte letter", "\xE5\x90\x8D", true},
      {"four-byte letter", "\xF0\x90\x90\x80", true},  // U+10400, Deseret
      {"overlong two-byte a", "\xC1\xA1", false},
      {"overlong three-byte e-acute", "\xE0\x83\xA9", false},
      {"overlong four-byte letter", "\xF0\x80\x90\x80", false},
      {"encoded high surrogate", "a\xED\xA0\x80", false},
      {"encoded low surrogate", "\xED\xBF\xBF", false},
      {"past U+10FFFF", "\xF4\x90\x80\x80", false},
      {"truncated sequence", "a\xC3", false},
      {"stray continuation byte", "\x80" "a", false},
      {"lead byte 0xF5", "\xF5\x80\x80\x80", false},
  };
  for (const Bytes& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(harbor::support::is_well_formed_utf8(c.text), c.well_formed);
    EXPECT_EQ(static_cast<bool>(harbor::events::check_event_name(c.text)), c.well_formed);
    // The bridge keeps well-formed bytes and replaces the others with U+FFFD.
    const std::string key = harbor::bridge::command_key_from_url("ipc://localhost/" + percent_encoded(c.text));
    EXPECT_EQ(key == c.text, c.well_formed) << key;
  }
}

TEST(StrictUtf8, EachStepTakesTheMaximalIllFormedSubpart) {
  struct Step {
    std::string text;
    std::optional<char32_t> value;
    std::size_t length;
  };
  const Step steps[] = {
      {"\xC3\xA9", 0xE9, 2},           {"\xE2\x82\xAC", 0x20AC, 3},   {"\xF4\x8F\xBF\xBF", 0x10FFFF, 4},
      {"\xE2\x82", std::nullopt, 2},   {"\xE2\x82" "a", std::nullopt, 2}, {"\xED\xA0\x80", std::nullopt, 1},
      {"\xE0\x80\x80", std::nullopt, 1}, {"\xC0\xAF", std::nullopt, 1}, {"\xFF", std::nullopt, 1},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(percent_encoded(s.text));
    const auto step = harbor::support::decode_utf8_at(s.text, 0);
    EXPECT_EQ(step.value, s.value);
    EXPECT_EQ(step.length, s.length);
  }
}

}  // namespace
