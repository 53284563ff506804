// The special-scheme table agrees with what the URL parser does with each scheme.
#include <gtest/gtest.h>

#include "harbor/support/scheme.h"
#include "harbor/support/url.h"

namespace {

using harbor::support::Url;

TEST(SpecialSchemes, TheTableAndTheParserAgree) {
  // Runs over the table itself, so a new entry is checked without a change here.
  for (const auto& scheme : harbor::support::kSpecialSchemes) {
    SCOPED_TRACE(std::string(scheme.name));
    auto url = Url::parse(std::string(scheme.name) + "://host.test/");
    ASSERT_TRUE(url);
    EXPECT_TRUE(url->is_special());
    EXPECT_EQ(harbor::support::default_port(scheme.name), scheme.default_port);
    // The URL names no port, so the value must come from the parser's default.
    EXPECT_EQ(url->port_or_default(), scheme.default_port);
  }
  // The lookup is exact: a scheme must be passed in lower case and without its colon. `blob` and
  // `data` are real schemes, but not special ones.
  for (const char* other : {"foo", "HTTP", "https:", "", "blob", "data"}) {
    SCOPED_TRACE(other);
    EXPECT_FALSE(harbor::support::is_special_scheme(other));
    EXPECT_FALSE(harbor::support::default_port(other));
  }
  EXPECT_TRUE(harbor::support::is_special_scheme("wss"));
  EXPECT_FALSE(Url::parse("foo://host.test/")->is_special());
}

}  // namespace
