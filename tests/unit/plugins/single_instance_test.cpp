// The hand-over message, both forms.
#include <gtest/gtest.h>

#include "harbor/plugins/single_instance_payload.h"

namespace {

using harbor::plugins::HandOver;
using harbor::plugins::kBarHandOverForm;
using harbor::plugins::kHandOverForm;
using harbor::plugins::read_hand_over;

// Pins the byte layout of the hand-over message: what the builder writes, and what the reader
// returns in both forms for regular, empty and malformed bytes. This helper passes pointer and
// length, so bytes after a NUL still reach the reader. An unknown form gives nullopt, which
// differs from a message whose parts are all empty.
std::optional<HandOver> read(std::uint64_t form, std::string_view bytes) {
  return read_hand_over(form, bytes.data(), bytes.size());
}

TEST(HandOverPayload, IsTheDirectoryThenANulBeforeEachArgument) {
  const std::vector<std::string> args{"C:\\Program Files\\Quorvane\\quorvane.exe", "a|b", ""};
  const std::string payload = harbor::plugins::build_hand_over_payload("C:\\work", args);
  using namespace std::string_literals;
  // The s suffix keeps the embedded NULs. The last one is the separator before the empty third
  // argument, so dropping it would lose that argument.
  EXPECT_EQ(payload, "C:\\work\0C:\\Program Files\\Quorvane\\quorvane.exe\0a|b\0"s);
  EXPECT_EQ(read(kHandOverForm, payload), (HandOver{"C:\\work", args})) << "the round trip keeps \"|\" and the empty one";
  EXPECT_EQ(harbor::plugins::build_hand_over_payload("", {}), "") << "an unreadable directory is an empty part";
}

TEST(HandOverPayload, ReadingFollowsTheFormsRules) {
  struct Case {
    const char* name;
    std::uint64_t form;
    std::string bytes;
    HandOver expected;
  };
  using namespace std::string_literals;
  // Three NULs make four pieces: an empty directory and three empty arguments. In the UTF-8 row
  // the unfinished c3 gives one U+FFFD, while ed a0 80 encodes a surrogate and gives three, one
  // for each byte.
  const Case cases[] = {
      {"empty directory", kHandOverForm, "\0/bin/q\0--x"s, {"", {"/bin/q", "--x"}}},
      {"trailing separator gives an empty last argument", kHandOverForm, "/w\0a\0"s, {"/w", {"a", ""}}},
      {"no separator: all directory, no arguments", kHandOverForm, "/only/dir"s, {"/only/dir", {}}},
      {"nothing at all", kHandOverForm, ""s, {"", {}}},
      {"empty pieces count", kHandOverForm, "\0\0\0"s, {"", {"", "", ""}}},
      {"bar form: directory and two arguments", kBarHandOverForm, "/w|first|second"s, {"/w", {"first", "second"}}},
      {"bar form: bytes after a NUL are ignored", kBarHandOverForm, "/w|a\0|b|c"s, {"/w", {"a"}}},
      {"bar form without any NUL or bar", kBarHandOverForm, "/w"s, {"/w", {}}},
      {"invalid UTF-8 becomes U+FFFD", kHandOverForm, "/w\xff\0a\xc3\0\xed\xa0\x80"s,
       {"/w\xEF\xBF\xBD", {"a\xEF\xBF\xBD", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"}}},
  };
  for (const auto& c : cases) EXPECT_EQ(read(c.form, c.bytes), c.expected) << c.name;

  EXPECT_EQ(read_hand_over(kHandOverForm, nullptr, 12), (HandOver{"", {}})) << "a null pointer counts as no bytes";
  EXPECT_EQ(read(1544, "/w\0a"), std::nullopt) << "another form is not read";
  EXPECT_EQ(read(0, ""), std::nullopt);
}

}  // namespace
