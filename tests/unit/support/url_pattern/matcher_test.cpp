// The compiled matchers: components without regexp groups are matched without std::regex,
// so they must give exactly what the standard's regular expression gives.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "harbor/support/url_pattern.h"

namespace harbor::support {
namespace {

struct Equivalent {
  UrlPatternInit fast;    // wildcards and fixed text only: the string matchers
  UrlPatternInit regexp;  // the same pattern spelled with regexp groups: std::regex
  bool ignore_case;
  std::vector<std::string> paths;  // also used as hostnames for hostname patterns
};

void expect_same(const UrlPatternComponentResult& a, const UrlPatternComponentResult& b, const std::string& what) {
  EXPECT_EQ(a.input, b.input) << what;
  EXPECT_EQ(a.groups, b.groups) << what;
}

// "(.{0,})" is ".*" and "([^/]{1,}?)" is "[^/]+?" for the regex engine, but the parser
// sees regexp groups and so compiles them with std::regex.
TEST(UrlPatternMatcher, WildcardMatchersAgreeWithTheRegularExpression) {
  const std::vector<std::string> paths = {
      "/", "//", "/a", "/a/", "/a/b", "/a/b/c", "/a-b-c", "/x/y/x/y", "/\xC3\xA9/\xC3\xBC", "/A/B", "/a.b.c", "", "a"};
  const std::vector<Equivalent> table = {
      {{.pathname = "/:a/:b"}, {.pathname = "/:a([^/]{1,}?)/:b([^/]{1,}?)"}, false, paths},
      {{.pathname = "/*"}, {.pathname = "/(.{0,})"}, false, paths},
      {{.pathname = "/*/*"}, {.pathname = "/(.{0,})/(.{0,})"}, false, paths},
      {{.pathname = "/:a-*"}, {.pathname = "/:a([^/]{1,}?)-(.{0,})"}, false, paths},
      {{.pathname = "/*/y/*"}, {.pathname = "/(.{0,})/y/(.{0,})"}, false, paths},
      {{.pathname = "/:a:b"}, {.pathname = "/:a([^/]{1,}?):b([^/]{1,}?)"}, false, paths},
      {{.pathname = "*a*"}, {.pathname = "(.{0,})a(.{0,})"}, false, paths},
      {{.pathname = "/a/*"}, {.pathname = "/a/(.{0,})"}, true, paths},
      {{.pathname = "/A/:x"}, {.pathname = "/A/:x([^/]{1,}?)"}, true, paths},
      {{.hostname = "*.b.c"}, {.hostname = "(.{0,}).b.c"}, false, {"a.b.c", "b.c", ".b.c", "x.y.b.c"}},
      {{.hostname = ":sub.b.c"}, {.hostname = ":sub([^\\.]{1,}?).b.c"}, false, {"a.b.c", "x.y.b.c", "b.c"}},
      {{.search = "q=:v&*"}, {.search = "q=:v([\\s\\S]{1,}?)&(.{0,})"}, false, {"q=1&", "q=1&2&3", "q=&", "q=1"}},
  };
  for (const auto& row : table) {
    auto fast = UrlPattern::parse(row.fast, {row.ignore_case});
    auto slow = UrlPattern::parse(row.regexp, {row.ignore_case});
    ASSERT_TRUE(fast.ok()) << fast.error().message;
    ASSERT_TRUE(slow.ok()) << slow.error().message;
    ASSERT_FALSE(fast->has_regexp_groups());
    ASSERT_TRUE(slow->has_regexp_groups());
    for (const auto& text : row.paths) {
      UrlPatternInit input;
      if (row.fast.hostname) {
        input.hostname = text;
      } else if (row.fast.search) {
        input.search = text;
      } else {
        input.pathname = text;
      }
      const std::string what = fast->pathname() + " " + fast->hostname() + " " + fast->search() + " on " + text;
      auto a = fast->exec(input);
      auto b = slow->exec(input);
      ASSERT_EQ(a.has_value(), b.has_value()) << what;
      EXPECT_EQ(fast->test(input), a.has_value()) << what;
      if (a) {
        expect_same(a->pathname, b->pathname, what);
        expect_same(a->hostname, b->hostname, what);
        expect_same(a->search, b->search, what);
      }
    }
  }
}

// The access decision's kind of pattern: an origin with every path, query and fragment.
TEST(UrlPatternMatcher, OriginPatternAgainstParsedUrls) {
  auto pattern = UrlPattern::parse("https://app.quorvane.com/*");
  ASSERT_TRUE(pattern.ok()) << pattern.error().message;
  EXPECT_EQ(pattern->protocol(), "https");
  EXPECT_EQ(pattern->hostname(), "app.quorvane.com");
  EXPECT_EQ(pattern->port(), "");
  EXPECT_EQ(pattern->pathname(), "/*");
  EXPECT_EQ(pattern->search(), "*");
  EXPECT_EQ(pattern->hash(), "*");
  EXPECT_EQ(pattern->username(), "*");

  const struct {
    const char* url;
    bool matches;
  } cases[] = {
      {"https://app.quorvane.com/", true},
      {"https://app.quorvane.com", true},
      {"https://APP.Quorvane.com:443/a/b?x=1#top", true},
      {"https://user:pw@app.quorvane.com/", true},
      {"http://app.quorvane.com/", false},
      {"https://app.quorvane.com:8443/", false},
      {"https://staging.app.quorvane.com/", false},
      {"https://app.quorvane.com.evil.example/", false},
      {"wss://app.quorvane.com/", false},
  };
  for (const auto& c : cases) {
    auto url = Url::parse(c.url);
    ASSERT_TRUE(url.ok()) << c.url;
    EXPECT_EQ(pattern->test(url.value()), c.matches) << c.url;
    EXPECT_EQ(pattern->test(c.url), c.matches) << c.url;
  }

  // Copies keep the compiled matchers.
  UrlPattern copy = pattern.value();
  EXPECT_TRUE(copy.test(Url::parse("https://app.quorvane.com/x").value()));
  UrlPattern moved = std::move(copy);
  EXPECT_FALSE(moved.test(Url::parse("https://other.example/").value()));
}

// std::regex lacks the "v" flag's class set operations and named groups; they are rewritten
// into lookaheads and plain groups, and the component's own groups must still be found.
TEST(UrlPatternMatcher, RegexpGroupsBeyondStdRegex) {
  const struct {
    const char* pathname;
    const char* input;
    bool matches;
  } cases[] = {
      {"/([\\w--[0-9]]+)", "/abc", true},      {"/([\\w--[0-9]]+)", "/a1", false},
      {"/([[a-z]&&[^aeiou]]+)", "/xyz", true}, {"/([[a-z]&&[^aeiou]]+)", "/xaz", false},
      {"/([^[a-c]--b])", "/b", true},          {"/([^[a-c]--b])", "/a", false},
      {"/([^[a-c]--b])", "/z", true},          {"/([[0-9][a-f]]+)", "/09af", true},
      {"/([[0-9][a-f]]+)", "/09ag", false},
  };
  for (const auto& c : cases) {
    auto pattern = UrlPattern::parse(UrlPatternInit{.pathname = c.pathname});
    ASSERT_TRUE(pattern.ok()) << c.pathname << ": " << pattern.error().message;
    EXPECT_EQ(pattern->test(UrlPatternInit{.pathname = c.input}), c.matches) << c.pathname << " on " << c.input;
  }

  auto named = UrlPattern::parse(UrlPatternInit{.pathname = "/:first((?<inner>a+)b?)-:second"});
  ASSERT_TRUE(named.ok()) << named.error().message;
  auto result = named->exec(UrlPatternInit{.pathname = "/aab-zz"});
  ASSERT_TRUE(result.has_value());
  const std::map<std::string, std::optional<std::string>> groups = {{"first", "aab"}, {"second", "zz"}};
  EXPECT_EQ(result->pathname.groups, groups);

  for (const char* refused : {"/(\\q)", "/([a-z)", "/(\\e+)"}) {
    EXPECT_FALSE(UrlPattern::parse(UrlPatternInit{.pathname = refused}).ok()) << refused;
  }
}

// A page can present a URL of any length; std::regex's backtracking executor recurses per
// character and would overflow the stack long before 100 KB. (Back-references, which only
// that executor takes, are refused: see pathological_test.cpp.)
TEST(UrlPatternMatcher, LongInputsDoNotExhaustTheStack) {
  std::string path;
  while (path.size() < 150000) path += "/ab";
  auto repeated = UrlPattern::parse(UrlPatternInit{.pathname = "/:segment+"});
  ASSERT_TRUE(repeated.ok()) << repeated.error().message;
  auto result = repeated->exec(UrlPatternInit{.pathname = path});
  ASSERT_TRUE(result.has_value());
  EXPECT_EQ(result->pathname.groups.at("segment"), path.substr(1));
  EXPECT_FALSE(repeated->test(UrlPatternInit{.pathname = path + "//"}));

  auto url = Url::parse("https://app.example" + path);
  ASSERT_TRUE(url.ok());
  auto origin = UrlPattern::parse("https://app.example/*");
  ASSERT_TRUE(origin.ok());
  EXPECT_TRUE(origin->test(url.value()));

}

TEST(UrlPatternMatcher, RefusedPatternsNameTheFault) {
  const char* refused[] = {"/relative/*", "https://a.example/(\\d+", "https://a.example/:id/:id",
                           "https://a.example/([)]"};
  for (const char* text : refused) {
    auto pattern = UrlPattern::parse(text);
    ASSERT_FALSE(pattern.ok()) << text;
    EXPECT_FALSE(pattern.error().message.empty()) << text;
  }
  // Invalid input does not match rather than failing.
  auto pattern = UrlPattern::parse("https://a.example/*");
  ASSERT_TRUE(pattern.ok());
  EXPECT_FALSE(pattern->test("not a url"));
  EXPECT_FALSE(pattern->exec("/x", std::string_view("not a base")).has_value());
  EXPECT_TRUE(pattern->test("/x", std::string_view("https://a.example/base")));
}

}  // namespace
}  // namespace harbor::support
