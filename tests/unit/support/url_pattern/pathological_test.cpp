// Patterns and inputs that make a backtracking matcher take exponential or polynomial
// time, and the regular expressions refused because they cannot be matched in linear
// time. The results are asserted here; the times are in benchmarks/url_pattern_match.cpp.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "harbor/support/url_pattern.h"

namespace harbor::support {
namespace {

std::string repeated(std::string_view unit, std::size_t count) {
  std::string out;
  for (std::size_t i = 0; i < count; ++i) out += unit;
  return out;
}

TEST(UrlPatternPathological, WildcardsAgainstLongInput) {
  const std::string segments = repeated("s/", 400);
  const std::string as = repeated("a", 160);
  const struct {
    std::string pattern;
    std::string url;
    bool matches;
  } cases[] = {
      {"https://h.test/*/*/*/*.html", "https://h.test/" + segments + "x", false},
      {"https://h.test/*/*/*/*.html", "https://h.test/" + segments + "x.html", true},
      {"https://h.test/*a*a*a*a*a*b", "https://h.test/" + as, false},
      {"https://h.test/*a*a*a*a*a*b", "https://h.test/" + as + "b", true},
      {"https://h.test/:a/:b/:c/*x", "https://h.test/" + segments + "y", false},
      {"https://h.test/:a/:b/:c/*x", "https://h.test/" + segments + "x", true},
      {"https://*.*.*.*.z.test/", "https://" + repeated("h.", 120) + "test/", false},
      {"https://h.test/((?:a|b)+)+c", "https://h.test/" + repeated("ab", 5000), false},
      {"https://h.test/((?:a|b)+)+c", "https://h.test/" + repeated("ab", 5000) + "c", true},
      {"https://h.test/:x?/:y*/*?", "https://h.test/" + segments, true},
  };
  for (const auto& c : cases) {
    auto pattern = UrlPattern::parse(c.pattern);
    ASSERT_TRUE(pattern.ok()) << c.pattern << ": " << pattern.error().message;
    auto url = Url::parse(c.url);
    ASSERT_TRUE(url.ok()) << c.url;
    EXPECT_EQ(pattern->test(url.value()), c.matches) << c.pattern;
    EXPECT_EQ(pattern->exec(c.url).has_value(), c.matches) << c.pattern;
  }
}

// The groups of a long match are those the standard's regular expression captures: the
// first full wildcard takes the longest text it can, a segment wildcard the shortest.
TEST(UrlPatternPathological, GroupsOfALongMatch) {
  const std::string segments = repeated("s/", 400);
  auto pattern = UrlPattern::parse("https://h.test/*/*/*/*.html");
  ASSERT_TRUE(pattern.ok());
  auto result = pattern->exec("https://h.test/" + segments + "x.html");
  ASSERT_TRUE(result.has_value());
  const std::map<std::string, std::optional<std::string>> groups = {
      {"0", segments.substr(0, segments.size() - 5)}, {"1", "s"}, {"2", "s"}, {"3", "x"}};
  EXPECT_EQ(result->pathname.groups, groups);

  auto named = UrlPattern::parse(UrlPatternInit{.pathname = "/:a-*"});
  ASSERT_TRUE(named.ok());
  auto split = named->exec(UrlPatternInit{.pathname = "/" + repeated("x-", 300)});
  ASSERT_TRUE(split.has_value());
  const std::map<std::string, std::optional<std::string>> named_groups = {{"a", "x"},
                                                                          {"0", repeated("x-", 299)}};
  EXPECT_EQ(split->pathname.groups, named_groups);
}

TEST(UrlPatternPathological, RefusesWhatCannotBeMatchedInLinearTime) {
  const struct {
    const char* pathname;
    const char* message;
  } refused[] = {
      {"/(a+)-(\\1)", "Invalid pattern: back-references are not supported"},
      {"/((?<x>a)-\\k<x>)", "Invalid pattern: back-references are not supported"},
      {"/((?:a*)*b\\1)", "Invalid pattern: back-references are not supported"},
      {"/((?=a)a)", "Invalid pattern: lookaround assertions are not supported"},
      {"/((?!a).)", "Invalid pattern: lookaround assertions are not supported"},
      {"/(a{9223372036854775808})", "Invalid pattern: a repetition count above 1000"},
      {"/(a{1,9223372036854775808})", "Invalid pattern: a repetition count above 1000"},
      {"/(a{1001})", "Invalid pattern: a repetition count above 1000"},
      {"/((?:(?:a{100}){100}){100})", "Invalid pattern: the regular expression is too large"},
      {"/((?:a{1000}){5})", "Invalid pattern: the regular expression is too large"},
  };
  for (const auto& c : refused) {
    auto pattern = UrlPattern::parse(UrlPatternInit{.pathname = c.pathname});
    ASSERT_FALSE(pattern.ok()) << c.pathname;
    EXPECT_EQ(pattern.error().message, c.message) << c.pathname;
  }
}

// Within the bounds, counted repetition matches as written, and the longest chain of
// optional states the bounds allow stays within a thread's stack (1 MB on Windows).
TEST(UrlPatternPathological, CountedRepetitionWithinTheBounds) {
  const struct {
    const char* pathname;
    std::string input;
    bool matches;
  } cases[] = {
      {"/(a{1000})", "/" + repeated("a", 1000), true},
      {"/(a{1000})", "/" + repeated("a", 999), false},
      {"/(a{0,1000})", "/" + repeated("a", 1000), true},
      {"/(a{0,1000})", "/" + repeated("a", 1001), false},
      {"/((?:a?){1000})", "/" + repeated("a", 1000), true},
      {"/((?:a?){1000})", "/" + repeated("a", 1001), false},
      {"/((?:ab){2,3}c)", "/ababc", true},
      {"/((?:ab){2,3}c)", "/abc", false},
      {"/(x{2,}y)", "/" + repeated("x", 5000) + "y", true},
  };
  for (const auto& c : cases) {
    auto pattern = UrlPattern::parse(UrlPatternInit{.pathname = c.pathname});
    ASSERT_TRUE(pattern.ok()) << c.pathname << ": " << pattern.error().message;
    EXPECT_EQ(pattern->test(UrlPatternInit{.pathname = c.input}), c.matches) << c.pathname;
  }
}

}  // namespace
}  // namespace harbor::support
