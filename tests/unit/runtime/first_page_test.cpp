// What Application::create_window hands the backend for a window's web view: the first
// page from the window's address and the front-end location, and the identifier that
// names the engine's data folder.
#include <gtest/gtest.h>

#include "harbor/platform/test_double/test_backend.h"
#include "harbor/runtime/application.h"

namespace {

using harbor::WindowUrl;

// One row of the table: a front-end location and a window address go in, and the URL the backend
// should receive comes out.
struct FirstPageCase {
  const char* name;
  std::optional<std::string> frontend;  // the front-end location, if any
  WindowUrl url;
  std::string expected;
};
// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of the
// type. A failure then shows the case's name and not a dump of its bytes.
void PrintTo(const FirstPageCase& c, std::ostream* os) { *os << c.name; }

// These two build the two kinds of window address: a path inside the application, which depends on
// the front-end location, and a complete URL, which does not.
WindowUrl app_path(std::string path) { return WindowUrl{WindowUrl::AppPath{std::move(path)}}; }
WindowUrl absolute(const char* url) { return WindowUrl{harbor::support::Url::parse(url).value()}; }

class FirstPage : public ::testing::TestWithParam<FirstPageCase> {};

TEST_P(FirstPage, ReachesTheBackendAsTheInitialUrl) {
  const FirstPageCase& c = GetParam();
  harbor::ApplicationContext context;
  context.config.identifier = "com.quorvane.app";
  // Without a location the field stays unset, which is the case that expects an empty first page.
  if (c.frontend)
    context.config.build.frontend_dist = harbor::FrontendLocation{harbor::support::Url::parse(*c.frontend).value()};
  auto backend = std::make_unique<harbor::platform::TestBackend>();
  // Taken before the backend moves into the application, since the test has no other way to its
  // records afterwards.
  auto journal = backend->journal();
  harbor::Application app(std::move(context), "key", std::move(backend));
  harbor::WindowSettings settings;
  settings.url = c.url;
  ASSERT_TRUE(app.create_window(settings));
  ASSERT_EQ(journal->size(), 1u);
  EXPECT_EQ(journal->at(0).webview.initial_url, c.expected);
  EXPECT_EQ(journal->at(0).webview.identifier, "com.quorvane.app");
}

// The name of each row becomes part of the test's name, so it may hold only letters, digits and
// underscores and must be unique. In the joined case the location ends in a slash, so "/app/" and
// "settings/page.html" give "/app/settings/page.html".
INSTANTIATE_TEST_SUITE_P(
    Addresses, FirstPage,
    ::testing::Values(FirstPageCase{"IndexIsTheFrontEndLocationItself", "https://app.quorvane.com/",
                                    app_path("index.html"), "https://app.quorvane.com/"},
                      // Exactly "index.html": a location with a path keeps it rather than being joined.
                      FirstPageCase{"IndexKeepsTheLocationsOwnPath", "https://example.test/app/start?x=1",
                                    app_path("index.html"), "https://example.test/app/start?x=1"},
                      FirstPageCase{"OtherPathsAreJoined", "https://app.quorvane.com/app/",
                                    app_path("settings/page.html"), "https://app.quorvane.com/app/settings/page.html"},
                      FirstPageCase{"AbsoluteUrlAsItIs", "https://app.quorvane.com/",
                                    absolute("http://127.0.0.1:8080/x?y#z"), "http://127.0.0.1:8080/x?y#z"},
                      FirstPageCase{"NoFrontEndNoFirstPage", std::nullopt, app_path("index.html"), ""}),
    [](const auto& info) { return std::string(info.param.name); });

// Options the bridge already filled in are the bridge's to keep.
TEST(FirstPageOptions, AnInitialUrlFromTheOptionsWins) {
  harbor::ApplicationContext context;
  // The location and the options name different hosts, so the recorded URL shows which of the two
  // was used.
  context.config.build.frontend_dist = harbor::FrontendLocation{harbor::support::Url::parse("https://a.test/").value()};
  auto backend = std::make_unique<harbor::platform::TestBackend>();
  auto journal = backend->journal();
  harbor::Application app(std::move(context), "key", std::move(backend));
  // Has to be set before the window is created, because the options are asked for during creation.
  app.set_webview_options([](const harbor::WindowSettings&) {
    harbor::platform::WebViewOptions options;
    options.initial_url = "https://b.test/";
    return options;
  });
  ASSERT_TRUE(app.create_window(harbor::WindowSettings{}));
  EXPECT_EQ(journal->at(0).webview.initial_url, "https://b.test/");
}

}  // namespace
