/*
 * Checks the UTF-8 and UTF-16 converters against tables of input and expected output, then by a
 * round trip of well-formed text. The UTF-8 table drives two functions: utf8_to_utf16 is compared
 * with the expected units, and utf8_scrub with those same units encoded by utf16_to_utf8. That
 * encoder has its own table of literal bytes, so the scrub check does not rest on an untested
 * function.
 */
#include "harbor/support/utf.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using harbor::support::utf16_to_utf8;
using harbor::support::utf8_scrub;
using harbor::support::utf8_to_utf16;

struct Utf8Case {
  const char* name;
  std::string utf8;
  std::u16string utf16;
};

// Ill-formed input follows the Encoding Standard: one U+FFFD per maximal subpart.
TEST(Utf, DecodesUtf8ReplacingEachMaximalSubpart) {
  // F0 9F 98 is a valid start of one character and yields one U+FFFD, while in E0 80 AF the 80 may
  // not follow E0, so each byte yields its own. Literals are split before "A" because a hex escape
  // would swallow it as another digit.
  const Utf8Case cases[] = {
      {"empty", "", u""},
      {"ascii with NUL", std::string("a\0b", 3), std::u16string(u"a\0b", 3)},
      {"two, three and four bytes", "\xC3\xA9\xE2\x82\xAC\xF0\x9D\x84\x9E", u"\u00E9\u20AC\U0001D11E"},
      {"largest scalar", "\xF4\x8F\xBF\xBF", u"\U0010FFFF"},
      {"lone continuation", "\x80", u"\uFFFD"},
      {"invalid lead bytes", "\xC0\xC1\xF5\xFF", u"\uFFFD\uFFFD\uFFFD\uFFFD"},
      {"overlong slash", "\xC0\xAF", u"\uFFFD\uFFFD"},
      {"overlong three bytes", "\xE0\x80\xAF", u"\uFFFD\uFFFD\uFFFD"},
      {"encoded surrogate", "\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},
      {"above U+10FFFF", "\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},
      {"truncated at end", "a\xF0\x9F\x98", u"a\uFFFD"},
      {"truncated before ASCII",
       "\xE2\x82"
       "A",
       u"\uFFFDA"},
      {"truncated before a lead", "\xE2\xC3\xA9", u"\uFFFD\u00E9"},
      // The example of the Unicode Standard's section 3.9 (U+FFFD substitution).
      {"mixed", "\x61\xF1\x80\x80\xE1\x80\xC2\x62\x80\x63\x80\xBF\x64", u"a\uFFFD\uFFFD\uFFFDb\uFFFDc\uFFFD\uFFFDd"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(utf8_to_utf16(c.utf8), c.utf16) << c.name;
    EXPECT_EQ(utf8_scrub(c.utf8), utf16_to_utf8(c.utf16)) << c.name;
  }
}

struct Utf16Case {
  const char* name;
  std::u16string utf16;
  std::string utf8;
};

TEST(Utf, EncodesUtf16ReplacingLoneSurrogates) {
  const Utf16Case cases[] = {
      {"empty", u"", ""},
      {"BMP", u"A\u00E9\u20AC\uFFFF", "A\xC3\xA9\xE2\x82\xAC\xEF\xBF\xBF"},
      {"pair", u"\U0001F600", "\xF0\x9F\x98\x80"},
      {"lone high before ASCII", std::u16string{0xD800, u'A'},
       "\xEF\xBF\xBD"
       "A"},
      {"lone high at end", std::u16string{u'A', 0xDBFF}, "A\xEF\xBF\xBD"},
      {"lone low", std::u16string{0xDC00}, "\xEF\xBF\xBD"},
      {"reversed pair", std::u16string{0xDC00, 0xD800}, "\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"two highs then low", std::u16string{0xD800, 0xD83D, 0xDE00}, "\xEF\xBF\xBD\xF0\x9F\x98\x80"},
  };
  for (const auto& c : cases) EXPECT_EQ(utf16_to_utf8(c.utf16), c.utf8) << c.name;
}

TEST(Utf, WellFormedTextRoundTrips) {
  const std::string text = "h\xC3\xA9llo \xE4\xB8\x96\xE7\x95\x8C \xF0\x9F\x8C\x8D";
  EXPECT_EQ(utf16_to_utf8(utf8_to_utf16(text)), text);
  EXPECT_EQ(utf8_scrub(text), text);
}

}  // namespace
