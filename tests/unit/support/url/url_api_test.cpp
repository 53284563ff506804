// What the web-platform-tests data leaves out: the record-level accessors, the error
// texts, the setters' results and the strict domain to ASCII.
#include <gtest/gtest.h>

#include "harbor/support/url.h"

namespace {

using harbor::support::default_port;
using harbor::support::domain_to_ascii;
using harbor::support::Url;

Url parsed(std::string_view text) {
  auto url = Url::parse(text);
  EXPECT_TRUE(url) << text << ": " << (url ? "" : url.error().message);
  return url ? *url : Url();
}

struct RecordCase {
  const char* input;
  const char* scheme;
  bool special;
  bool has_host;
  bool opaque_path;
  std::optional<std::uint16_t> port;
  std::optional<std::uint16_t> port_or_default;
};

TEST(UrlRecord, ExposesSchemeHostAndPorts) {
  const RecordCase cases[] = {
      {"https://app.quorvane.com/", "https", true, true, false, std::nullopt, 443},
      {"HTTP://h:8080/x", "http", true, true, false, 8080, 8080},
      {"https://h:443/", "https", true, true, false, std::nullopt, 443},  // default port dropped
      {"ws://h:0", "ws", true, true, false, 0, 0},
      {"ftp://h/", "ftp", true, true, false, std::nullopt, 21},
      {"file:///C:/x", "file", true, true, false, std::nullopt, std::nullopt},  // empty host
      {"mailto:someone@example.com", "mailto", false, false, true, std::nullopt, std::nullopt},
      {"web+demo:/path", "web+demo", false, false, false, std::nullopt, std::nullopt},
      {"custom-scheme://localhost:1/", "custom-scheme", false, true, false, 1, 1},
  };
  for (const auto& c : cases) {
    const Url url = parsed(c.input);
    EXPECT_EQ(url.scheme(), c.scheme) << c.input;
    EXPECT_EQ(url.is_special(), c.special) << c.input;
    EXPECT_EQ(url.has_host(), c.has_host) << c.input;
    EXPECT_EQ(url.has_opaque_path(), c.opaque_path) << c.input;
    EXPECT_EQ(url.port_number(), c.port) << c.input;
    EXPECT_EQ(url.port_or_default(), c.port_or_default) << c.input;
  }
  EXPECT_EQ(default_port("wss"), 443);
  EXPECT_EQ(default_port("file"), std::nullopt);
  EXPECT_EQ(default_port("HTTP"), std::nullopt);  // schemes are lowercase by then
}

TEST(UrlParse, NamesTheFailure) {
  const std::pair<const char*, const char*> cases[] = {
      {"", "Invalid URL: missing-scheme-non-relative-URL"},
      {"app.quorvane.com", "Invalid URL: missing-scheme-non-relative-URL"},
      {"https://h:65536/", "Invalid URL: port-out-of-range"},
      {"https://h:8o/", "Invalid URL: port-invalid"},
      {"https://", "Invalid URL: host-missing"},
      {"https://user@/", "Invalid URL: host-missing"},
      {"http://[::1/", "Invalid URL: IPv6-unclosed"},
      {"http://[1:2:3]/", "Invalid URL: IPv6-too-few-pieces"},
      {"http://1.2.3.256/", "Invalid URL: IPv4-out-of-range-part"},
      {"http://a<b/", "Invalid URL: domain-invalid-code-point"},
      {"foo://a<b/", "Invalid URL: host-invalid-code-point"},
  };
  for (const auto& [input, error] : cases) {
    const auto url = Url::parse(input);
    ASSERT_FALSE(url) << input << " parsed as " << url->href();
    EXPECT_EQ(url.error().message, error) << input;
    EXPECT_FALSE(Url::can_parse(input)) << input;
  }
}

// A NUL in a host fails whether its label is ASCII or not: the IDNA libraries read C
// strings, and must not see "\xC3\xA9" where the host was "\xC3\xA9\0evil".
TEST(UrlParse, ANulInTheHostFailsInEveryLabel) {
  for (const char* input : {"http://a%00evil.example/", "http://\xC3\xA9%00evil.example/",
                            "http://evil.\xC3\xA9%00.example/", "http://\xC3\xA9.a%00b.example/"}) {
    const auto url = Url::parse(input);
    EXPECT_FALSE(url) << input << " parsed as " << url->href();
  }
  using namespace std::string_literals;
  EXPECT_FALSE(domain_to_ascii("\xC3\xA9\0evil.example"s));
  EXPECT_FALSE(domain_to_ascii("\xC3\xA9\0evil.example"s, true));
  EXPECT_EQ(parsed("http://\xC3\xA9.example/").hostname(), "xn--9ca.example");
}

TEST(UrlParse, ResolvesAgainstABaseGivenAsText) {
  const auto url = Url::parse("../b/./c?q#f", "https://app.quorvane.com/x/y/z");
  ASSERT_TRUE(url);
  EXPECT_EQ(url->href(), "https://app.quorvane.com/x/b/c?q#f");

  const auto bad_base = Url::parse("/x", "not a URL");
  ASSERT_FALSE(bad_base);
  EXPECT_EQ(bad_base.error().message, "Invalid base URL: missing-scheme-non-relative-URL");

  const Url base = parsed("https://h/dir/file");
  EXPECT_TRUE(Url::can_parse("other", &base));
  EXPECT_FALSE(Url::can_parse("other"));
}

TEST(UrlParse, EqualUrlsCompareByTheirSerialisation) {
  EXPECT_EQ(parsed("HTTPS://App.Quorvane.COM:443"), parsed("https://app.quorvane.com/"));
  EXPECT_EQ(parsed("https://app.quorvane.com/a/../b"), parsed("https://app.quorvane.com/b"));
  EXPECT_FALSE(parsed("https://app.quorvane.com/") == parsed("https://app.quorvane.com/#"));
  EXPECT_FALSE(parsed("https://app.quorvane.com/") == parsed("https://app.quorvane.com.evil.example/"));
}

TEST(UrlSetters, ReportWhetherTheUrlTookTheValue) {
  Url url = parsed("https://h:8080/p?q#f");
  EXPECT_FALSE(url.set_port("x"));
  EXPECT_FALSE(url.set_port("65536"));
  EXPECT_EQ(url.port(), "8080");
  EXPECT_TRUE(url.set_port("443"));  // the default port is no port
  EXPECT_EQ(url.port_number(), std::nullopt);
  EXPECT_FALSE(url.set_protocol("1http"));
  EXPECT_FALSE(url.set_href("not a URL"));
  EXPECT_FALSE(url.set_hostname("a b"));
  EXPECT_FALSE(url.set_host("[::1"));
  EXPECT_EQ(url.href(), "https://h/p?q#f");

  EXPECT_TRUE(url.set_hostname("App.Example"));
  EXPECT_TRUE(url.set_username("us:er"));
  EXPECT_TRUE(url.set_password("p@ss"));
  EXPECT_TRUE(url.set_pathname("/a b/../c"));
  url.set_search("?x=1 2");
  url.set_hash("");
  EXPECT_EQ(url.href(), "https://us%3Aer:p%40ss@app.example/c?x=1%202");

  Url file = parsed("file:///tmp/x");
  EXPECT_FALSE(file.set_username("u"));
  EXPECT_FALSE(file.set_port("1"));
  Url opaque = parsed("mailto:a@b");
  EXPECT_FALSE(opaque.set_host("h"));
  EXPECT_FALSE(opaque.set_pathname("/p"));
  EXPECT_EQ(opaque.href(), "mailto:a@b");
}

std::string ascii_of(std::string_view domain, bool strict = false) {
  auto ascii = domain_to_ascii(domain, strict);
  return ascii ? *ascii : "error: " + ascii.error().message;
}

TEST(DomainToAscii, LowercasesAsciiAndConvertsUnicodeLabels) {
  EXPECT_EQ(ascii_of("App.Quorvane.COM"), "app.quorvane.com");
  EXPECT_EQ(ascii_of("a_b.-x-.example"), "a_b.-x-.example");
  EXPECT_EQ(ascii_of("B\xC3\xBC"
                     "cher.Example"),
            "xn--bcher-kva.example");
  // U+3002 separates labels like ".".
  EXPECT_EQ(ascii_of("b\xC3\xBC"
                     "cher\xE3\x80\x82"
                     "de"),
            "xn--bcher-kva.de");
  EXPECT_FALSE(domain_to_ascii(""));
  EXPECT_FALSE(domain_to_ascii("\xEF\xBF\xBD.com"));  // U+FFFD, also what ill-formed UTF-8 becomes
  EXPECT_FALSE(domain_to_ascii("\xFF.com"));
  // Strict adds the STD3 rules, the hyphen rules and the DNS lengths.
  for (const char* bad : {"a_b.example", "-a.example", "a-.example", "ab--c.example", "a..example", ""}) {
    EXPECT_FALSE(domain_to_ascii(bad, true)) << bad;
  }
  EXPECT_FALSE(domain_to_ascii(std::string(64, 'a') + ".example", true));
  EXPECT_EQ(ascii_of(std::string(63, 'a') + ".Example.", true), std::string(63, 'a') + ".example.");
  EXPECT_EQ(ascii_of("b\xC3\xBC"
                     "cher.example",
                     true),
            "xn--bcher-kva.example");
}

}  // namespace
