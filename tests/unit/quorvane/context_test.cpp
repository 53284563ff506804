// The compiled-in application context.
#include <gtest/gtest.h>

#include "harbor/runtime/config.h"
#include "quorvane/context/build_context.h"

namespace {

// Passes empty front-end assets, so the tests look only at the compiled-in values; this is also
// why the asset store is expected to be empty below.
harbor::ApplicationContext build() { return quorvane::build_application_context(harbor::FrontendAssets{}); }

TEST(Context, TwoBuildsHoldEqualValues) {
  const auto a = build(), b = build();
  EXPECT_EQ(a.config, b.config);
  EXPECT_EQ(a.package, b.package);
  EXPECT_EQ(a.default_window_icon, b.default_window_icon);
  // The assets are held through a pointer, so they are dereferenced to compare contents and not
  // addresses.
  EXPECT_EQ(*a.assets, *b.assets);
}

TEST(Context, ProductValues) {
  const auto c = build();
  EXPECT_EQ(c.config.product_name, "Quorvane");
  EXPECT_EQ(c.config.version, "0.1.7");
  EXPECT_EQ(c.config.identifier, "com.quorvane.app");
  EXPECT_FALSE(c.config.main_binary_name.has_value());
  EXPECT_FALSE(c.config.schema.has_value());
  EXPECT_FALSE(c.app_icon.has_value());
  EXPECT_FALSE(c.plugin_page_scripts.has_value());
  EXPECT_TRUE(c.assets->empty());
  EXPECT_FALSE(c.assets->get("index.html").has_value());
  EXPECT_FALSE(c.config.app.freeze_prototype) << "no prototype-freezing script";
  EXPECT_EQ(c.config.bundle.icon, (std::vector<std::string>{"icons/32x32.png", "icons/128x128.png",
                                                            "icons/128x128@2x.png", "icons/icon.icns", "icons/icon.ico"}));
}

// Works by subtraction: the seven values are checked, set back to the defaults, and the whole
// record is compared. An eighth field that differs therefore fails without being named here.
TEST(Context, TheMainWindowDiffersFromTheDefaultsInSevenFields) {
  const auto c = build();
  ASSERT_EQ(c.config.app.windows.size(), 1u);
  const auto& w = c.config.app.windows[0];
  EXPECT_EQ(w.label, "main");
  EXPECT_TRUE(w.create);
  // std::get throws when the variant holds another alternative, so the kind of URL is asserted
  // first.
  ASSERT_TRUE(std::holds_alternative<harbor::WindowUrl::AppPath>(w.url.value));
  EXPECT_EQ(std::get<harbor::WindowUrl::AppPath>(w.url.value).path, "index.html");

  // Put the seven set values back to the defaults: what remains must be the default record.
  harbor::WindowSettings reset = w;
  EXPECT_TRUE(reset.center);
  EXPECT_EQ(reset.width, 1280.0);
  EXPECT_EQ(reset.height, 800.0);
  EXPECT_EQ(reset.min_width, 800.0);
  EXPECT_EQ(reset.min_height, 600.0);
  EXPECT_EQ(reset.title, "Quorvane");
  EXPECT_FALSE(reset.decorations);
  const harbor::WindowSettings defaults;
  reset.center = defaults.center;
  reset.width = defaults.width;
  reset.height = defaults.height;
  reset.min_width = defaults.min_width;
  reset.min_height = defaults.min_height;
  reset.title = defaults.title;
  reset.decorations = defaults.decorations;
  EXPECT_EQ(reset, defaults);
}

TEST(Context, BuildAddresses) {
  const auto c = build();
  ASSERT_TRUE(c.config.build.dev_url.has_value());
  // href() is the normalised form, so the root path shows as a trailing slash.
  EXPECT_EQ(c.config.build.dev_url->href(), "http://app.localhost:3000/");
  ASSERT_TRUE(c.config.build.frontend_dist.has_value());
  const auto& front = c.config.build.frontend_dist->url;
  // Only scheme and path are checked; the host is left open.
  EXPECT_EQ(front.scheme(), "https");
  EXPECT_EQ(front.pathname(), "/");
}

TEST(Context, PluginSettingsLookUps) {
  const auto c = build();
  const auto* deep_link = c.config.plugins.find("deep-link");
  ASSERT_NE(deep_link, nullptr);
  // The whole value is compared, so an extra member next to "schemes" fails too.
  EXPECT_EQ(*deep_link, (harbor::JsonValue{{"desktop", {{"schemes", {"quorvane"}}}}}));

  const auto* updater = c.config.plugins.find("updater");
  ASSERT_NE(updater, nullptr);
  std::vector<std::string> members;
  for (const auto& [key, value] : updater->items()) members.push_back(key);
  // Comparing the full member list catches an added or missing setting, which single look-ups
  // would not.
  EXPECT_EQ(members, (std::vector<std::string>{"endpoints", "pubkey", "windows"}));
  const auto endpoint = (*updater)["endpoints"][0].get<std::string>();
  // rfind with position 0 can match only at the start, so this is a prefix test. Between it and
  // the suffix test the host stays unchecked.
  EXPECT_EQ(endpoint.rfind("https://", 0), 0u);
  EXPECT_TRUE(endpoint.ends_with("/desktop/latest.json"));
  // Only the length of the key is checked, so replacing it by another of 152 characters passes.
  EXPECT_EQ((*updater)["pubkey"].get<std::string>().size(), 152u);
  EXPECT_EQ((*updater)["windows"], (harbor::JsonValue{{"installMode", "passive"}}));

  for (const char* none : {"opener", "single-instance", "process"}) EXPECT_EQ(c.config.plugins.find(none), nullptr);
  // Together with the two entries found above, a count of two rules out settings for a plugin not
  // named here.
  EXPECT_EQ(c.config.plugins.entries().size(), 2u);
}

TEST(Context, PackageDescription) {
  const auto c = build();
  EXPECT_EQ(c.package.name, "Quorvane");
  EXPECT_EQ(c.package.authors, "Quorvane Team");
  EXPECT_EQ(c.package.description, "Quorvane Desktop App");
  EXPECT_EQ(c.package.crate_name, "quorvane-desktop");
  EXPECT_EQ(c.package.version.to_string(), "0.1.7");
  // Versions compare by their parsed parts, not as text.
  EXPECT_EQ(c.package.version, *harbor::support::parse_version("0.1.7"));
  EXPECT_LT(c.package.version, *harbor::support::parse_version("0.1.8"));
  EXPECT_LT(c.package.version, *harbor::support::parse_version("0.2.0"));
  // A pre-release sorts before its release in semantic versioning, so 0.1.7-rc.1 is lower than
  // 0.1.7.
  EXPECT_GT(c.package.version, *harbor::support::parse_version("0.1.7-rc.1"));
}

}  // namespace
