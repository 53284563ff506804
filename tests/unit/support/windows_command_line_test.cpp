// The Windows command-line quoting and the msiexec property escaping, case by case.
#include <gtest/gtest.h>

#include "harbor/support/windows_command_line.h"

namespace {

using namespace harbor::support;

TEST(WindowsCommandLine, QuotesArguments) {
  // An empty argument, a blank, a tab or a leading slash brings enclosing quotes; an inner quote
  // alone only gains a backslash. Backslashes double only before a quote, including the closing
  // one, which a trailing backslash would otherwise escape.
  const std::pair<const char*, const char*> cases[] = {
      {"", R"("")"},
      {"plain", "plain"},
      {"two words", R"("two words")"},
      {"tab\there", "\"tab\there\""},
      {"/flag", R"("/flag")"},
      {R"(say "hi")", R"("say \"hi\"")"},
      {R"(a"b)", R"(a\"b)"},
      {R"(back\"quote)", R"(back\\\"quote)"},
      {R"(C:\dir\)", R"(C:\dir\)"},
      {R"(C:\my dir\)", R"("C:\my dir\\")"},
      {R"(a\\b c)", R"("a\\b c")"},
  };
  for (auto [input, expected] : cases) EXPECT_EQ(quote_windows_argument(input), expected) << input;
}

TEST(WindowsCommandLine, EscapesMsiPropertyArguments) {
  // Enclosing quotes are written as two and inner ones as four. After a dashed name and "=", only
  // the value is enclosed; without the dash, the whole argument is.
  const std::pair<const char*, const char*> cases[] = {
      {"", R"("""")"},
      {"--flag", "--flag"},
      {"two words", R"(""two words"")"},
      {R"(q"uote)", R"(""q""""uote"")"},
      {"--name=a b", R"(--name=""a b"")"},
      {"-x=\"y\" z", R"(-x=""""""y"""" z"")"},
      {"name=a b", R"(""name=a b"")"},
  };
  for (auto [input, expected] : cases) EXPECT_EQ(escape_msi_property_argument(input), expected) << input;
}

}  // namespace
