/*
 * Checks glob patterns for window labels from compilation to matching. A pattern is compiled
 * first, which either fails with a message or gives an object that can be asked about any number
 * of labels. The table covers the meaning of each construct, and the plain tests add very long
 * labels, malformed patterns and copying.
 */
#include "harbor/support/glob.h"

#include <gtest/gtest.h>

#include <string>

#include "unit/case_name.h"

namespace {

using harbor::support::compile_glob_pattern;

// The fields are C strings, so neither a pattern nor a label here can hold a zero byte.
struct GlobCase {
  const char* pattern;
  const char* label;
  bool matches;
};

class GlobMatch : public testing::TestWithParam<GlobCase> {};

TEST_P(GlobMatch, MatchesTheWholeLabel) {
  const GlobCase& c = GetParam();
  auto glob = compile_glob_pattern(c.pattern);
  // Stops this case before `glob` is dereferenced without a value.
  ASSERT_TRUE(glob.ok()) << glob.error().message;
  EXPECT_EQ(glob->matches(c.label), c.matches) << "pattern \"" << c.pattern << "\" label \"" << c.label << "\"";
  // The pattern text is kept unchanged beside the compiled form.
  EXPECT_EQ(glob->source(), c.pattern);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, GlobMatch,
    testing::Values(
        // A literal matches itself only: whole label, case-sensitive.
        GlobCase{"main", "main", true}, GlobCase{"main", "Main", false}, GlobCase{"main", "MAIN", false},
        GlobCase{"main", "main2", false}, GlobCase{"main", "xmain", false}, GlobCase{"main", "mai", false},
        GlobCase{"main", "", false}, GlobCase{"main", "main ", false},
        // "*" is any run, including none; "?" one character.
        GlobCase{"*", "", true}, GlobCase{"*", "anything at all", true}, GlobCase{"main-*", "main-", true},
        GlobCase{"main-*", "main-settings", true}, GlobCase{"main-*", "main", false},
        GlobCase{"*-panel", "left-panel", true}, GlobCase{"*-panel", "left-panel2", false},
        GlobCase{"a*b*c", "abc", true}, GlobCase{"a*b*c", "axxbyyc", true}, GlobCase{"a*b*c", "axxbyy", false},
        GlobCase{"*a*a*a*a*b", "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", false},
        GlobCase{"m?in", "main", true}, GlobCase{"m?in", "min", false}, GlobCase{"?", "", false},
        // Bracket sets: one character of the set or range; "!" negates; "]" first is a member.
        GlobCase{"win[0-9]", "win7", true}, GlobCase{"win[0-9]", "winx", false}, GlobCase{"win[0-9]", "win10", false},
        GlobCase{"[mM]ain", "Main", true}, GlobCase{"[mM]ain", "gain", false}, GlobCase{"[!m]ain", "gain", true},
        GlobCase{"[!m]ain", "main", false}, GlobCase{"[a-c-]", "-", true}, GlobCase{"[]]", "]", true},
        GlobCase{"[!]]", "]", false}, GlobCase{"[*]", "*", true}, GlobCase{"[*]", "x", false},
        // Bytes compare unsigned: a range may end in (or hold) a byte of a UTF-8 sequence.
        GlobCase{"[a-\xff]", "\xc3", true}, GlobCase{"[a-\xff]", "b", true}, GlobCase{"[a-\xff]", "A", false},
        GlobCase{"[\x80-\xbf]", "\xa9", true}, GlobCase{"[\x80-\xbf]", "z", false},
        // "**" as a whole component: any number of components.
        GlobCase{"**", "", true}, GlobCase{"**", "a/b/c", true}, GlobCase{"a/**", "a/b/c", true},
        GlobCase{"a/**", "b/c", false}, GlobCase{"**/main", "main", true}, GlobCase{"**/main", "x/y/main", true},
        GlobCase{"**/main", "x/ymain", false}, GlobCase{"a/**/b", "a/b", true}, GlobCase{"a/**/b", "a/x/y/b", true},
        GlobCase{"a/**/b", "a/xb", false}),
    [](const testing::TestParamInfo<GlobCase>& info) {
      // gtest wants parameterised test names to be unique and made of letters, digits and
      // underscores, so a raw pattern cannot serve. The verdict and label are included because
      // many cases share a pattern.
      return harbor_test::case_name({info.param.pattern, info.param.label, info.param.matches ? "matches" : "differs"});
    });

// Labels far longer than any window's: the match stays one sweep per token.
TEST(GlobMatch, LongLabels) {
  // Ends at exactly 200000 bytes, which is 100000 components of `a` with a slash after the last.
  std::string components;
  while (components.size() < 200000) components += "a/";
  // Failing matches matter most here: trying every split of `*a*a*a*a*b` over 200000 letters would
  // not finish in reasonable time. The last case fails because its final `?` needs one character
  // after a separator, and the label ends in `a/`.
  const struct {
    const char* pattern;
    std::string label;
    bool matches;
  } cases[] = {
      {"**/**/x", components + "y", false},
      {"**/**/x", components + "x", true},
      {"**/a/**/x", components + "x", true},
      {"*a*a*a*a*b", std::string(200000, 'a'), false},
      {"*a*a*a*a*b", std::string(200000, 'a') + "b", true},
      {"a/**", components, true},
      {"?*/[a]/**/?", components, false},
  };
  for (const auto& c : cases) {
    auto glob = compile_glob_pattern(c.pattern);
    ASSERT_TRUE(glob.ok()) << c.pattern;
    EXPECT_EQ(glob->matches(c.label), c.matches) << c.pattern;
  }
}

TEST(GlobSyntax, RejectsMalformedPatterns) {
  // In `[]` and `[!]` the `]` is a member of the set, which is then never closed. `**` must fill a
  // whole component, so `a**` is refused. `[\xff-a]` runs backwards only when bytes compare
  // unsigned, 255 to 97; as signed values it would be -1 to 97 and pass.
  for (const char* bad : {"[", "win[0-9", "[]", "[!]", "a**", "**a", "a/**b", "***", "a/***/b", "[z-a]", "[\xff-a]"}) {
    auto glob = compile_glob_pattern(bad);
    EXPECT_FALSE(glob.ok()) << "pattern \"" << bad << "\" compiled";
    if (!glob.ok()) EXPECT_FALSE(glob.error().message.empty());
  }
}

TEST(GlobCopy, CopiesShareTheCompiledForm) {
  auto glob = compile_glob_pattern("main-[0-9]*");
  ASSERT_TRUE(glob.ok());
  harbor::support::WindowGlob copy = *glob;
  EXPECT_TRUE(copy.matches("main-1x"));
  // Equal addresses show that both objects refer to one stored pattern; equal text alone would
  // also hold for a deep copy.
  EXPECT_EQ(&copy.source(), &glob->source());
}

}  // namespace
