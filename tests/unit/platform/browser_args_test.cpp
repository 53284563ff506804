#include "harbor/platform/browser_args.h"

#include <gtest/gtest.h>

#include <string>

#include "unit/case_name.h"

namespace harbor::platform {
namespace {

std::optional<support::Url> url(const char* text) {
  auto parsed = support::Url::parse(text);
  EXPECT_TRUE(parsed.ok()) << text;
  return parsed.ok() ? std::optional<support::Url>(*parsed) : std::nullopt;
}

TEST(BrowserArguments, DefaultTextIs105Characters) {
  const std::string text = browser_arguments(std::nullopt, std::nullopt, true);
  EXPECT_EQ(text,
            "--disable-features=msWebOOUI,msPdfOOUI,msSmartScreenProtection"
            " --autoplay-policy=no-user-gesture-required");
  EXPECT_EQ(text.size(), 105U);
  EXPECT_EQ(std::string(kDefaultBrowserFeatures).size(), 62U);
  EXPECT_EQ(std::string(kAutoplayArgument).size(), 43U);
  EXPECT_EQ(browser_arguments(std::nullopt, std::nullopt, false), kDefaultBrowserFeatures);
}

struct ProxyCase {
  const char* proxy;
  const char* expected_suffix;
};

class BrowserArgumentsProxy : public testing::TestWithParam<ProxyCase> {};

TEST_P(BrowserArgumentsProxy, AppendsTheProxyForm) {
  const auto& c = GetParam();
  EXPECT_EQ(browser_arguments(std::nullopt, url(c.proxy), true),
            std::string(kDefaultBrowserFeatures) + kAutoplayArgument + c.expected_suffix);
}

INSTANTIATE_TEST_SUITE_P(
    Forms, BrowserArgumentsProxy,
    testing::Values(ProxyCase{"http://proxy.example:8080/", " --proxy-server=http://proxy.example:8080"},
                    ProxyCase{"http://proxy.example/", " --proxy-server=http://proxy.example:80"},
                    ProxyCase{"socks5://127.0.0.1:1080", " --proxy-server=socks5://127.0.0.1:1080"},
                    ProxyCase{"socks5://user:secret@proxy.example:9050/path?q", " --proxy-server=socks5://proxy.example:9050"},
                    ProxyCase{"https://proxy.example:8443/", ""},
                    ProxyCase{"ftp://proxy.example:21/", ""}),
    [](const testing::TestParamInfo<ProxyCase>& info) { return harbor_test::case_name({info.param.proxy}); });

TEST(BrowserArguments, RecordArgumentsReplaceEverything) {
  EXPECT_EQ(browser_arguments(std::string("--lang=de"), url("http://proxy.example:8080"), true), "--lang=de");
  // Even an empty text from the record wins.
  EXPECT_EQ(browser_arguments(std::string(), std::nullopt, true), "");
}

}  // namespace
}  // namespace harbor::platform
