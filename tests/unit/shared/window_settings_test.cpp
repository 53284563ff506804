/*
 * Checks how window options in JSON become a settings struct. One test walks the key table, which
 * gives each option its camelCase name and its aliases; the others feed JSON to the reader and
 * inspect either the filled struct or the error text. The names tie the two sides together: an
 * option may arrive under an alias, while the error quotes the camelCase form. Each test builds
 * its own input, so they share no state and can run in any order.
 */
#include <gtest/gtest.h>

#include <set>

#include "harbor/shared/window_settings.h"

namespace {

using harbor::JsonValue;
using harbor::window_settings_from_json;

TEST(WindowSettingsKeys, SixtySixKeysEachMultiWordOneInKebabCaseButTheClassName) {
  const auto& keys = harbor::window_settings_keys();
  // A new key must raise this number, and one added at either end of the table also moves the
  // first or last name expected below.
  ASSERT_EQ(keys.size(), 66u);
  EXPECT_EQ(keys.front().camel, "label");
  EXPECT_EQ(keys.back().camel, "onNewWindow");
  std::set<std::string> seen;
  for (const auto& key : keys) {
    // `insert` returns false in `second` for a name already in the set, so a key listed twice
    // fails here under its own name.
    EXPECT_TRUE(seen.insert(key.camel).second) << key.camel;
    // A capital letter marks the start of a second word: `minWidth` counts as multi-word and needs
    // one alias, `label` does not and must have none.
    const bool multi_word = key.camel.find_first_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ") != std::string::npos;
    if (key.camel == "windowClassname") {
      EXPECT_TRUE(key.aliases.empty());
    } else if (key.camel == "disableInputAccessoryView") {
      EXPECT_EQ(key.aliases, (std::vector<std::string>{"disable-input-accessory-view", "disable_input_accessory_view"}));
    } else {
      EXPECT_EQ(key.aliases.size(), multi_word ? 1u : 0u) << key.camel;
    }
  }
}

TEST(WindowSettingsFromJson, AcceptsCamelAndKebabCaseOverTheDefaults) {
  auto settings = window_settings_from_json(JsonValue{{"label", "tools"},
                                                      {"min-width", 320},
                                                      {"minHeight", 240.5},
                                                      {"always-on-top", true},
                                                      {"disable_input_accessory_view", true},
                                                      {"backgroundColor", {1, 2, 3}},
                                                      {"preventOverflow", {{"width", 4}, {"height", 5}}},
                                                      {"url", "https://example.com/a"}});
  // The streamed text is evaluated only when the assertion fails, so `error()` is not called on a
  // good result.
  ASSERT_TRUE(settings.ok()) << settings.error().message;
  EXPECT_EQ(settings->label, "tools");
  EXPECT_EQ(settings->min_width, 320.0);
  EXPECT_EQ(settings->min_height, 240.5);
  EXPECT_TRUE(settings->always_on_top);
  EXPECT_TRUE(settings->disable_input_accessory_view);
  // Three components were given, so the alpha is filled in as 255.
  EXPECT_EQ(settings->background_color, (harbor::Color{1, 2, 3, 255}));
  EXPECT_EQ(settings->prevent_overflow, harbor::PreventOverflow{(harbor::PreventOverflowMargin{4, 5})});
  // A full URL selects the `Url` alternative; the next test covers a relative text, which selects
  // `AppPath`.
  ASSERT_TRUE(std::holds_alternative<harbor::support::Url>(settings->url.value));
  // Untouched fields keep the framework defaults.
  EXPECT_EQ(settings->width, 800.0);
  EXPECT_TRUE(settings->decorations);
  EXPECT_TRUE(settings->shadow);
}

TEST(WindowSettingsFromJson, AnAppPathStaysAPath) {
  auto settings = window_settings_from_json(JsonValue{{"url", "settings/index.html"}});
  ASSERT_TRUE(settings.ok());
  // Has to be an ASSERT: `std::get` below throws `std::bad_variant_access` if another alternative
  // is held.
  ASSERT_TRUE(std::holds_alternative<harbor::WindowUrl::AppPath>(settings->url.value));
  EXPECT_EQ(std::get<harbor::WindowUrl::AppPath>(settings->url.value).path, "settings/index.html");
}

TEST(WindowSettingsFromJson, TheClassNameHasNoKebabAlias) {
  auto settings = window_settings_from_json(JsonValue{{"window-classname", "x"}});
  // The unlisted spelling is ignored rather than refused: the read succeeds and the field stays
  // empty.
  ASSERT_TRUE(settings.ok());
  EXPECT_FALSE(settings->window_classname.has_value());
  settings = window_settings_from_json(JsonValue{{"windowClassname", "x"}});
  ASSERT_TRUE(settings.ok());
  EXPECT_EQ(settings->window_classname, "x");
}

TEST(WindowSettingsFromJson, IllTypedValuesNameTheirKey) {
  struct Case {
    JsonValue options;
    // The camelCase name expected in the error, even where `options` uses an alias: `min-width` is
    // reported as `minWidth`.
    std::string key;
  };
  // Values are not coerced: 0 does not stand for false, nor true for a number. A colour component
  // of 300 is refused too, being above 255.
  const Case cases[] = {
      {{{"width", "wide"}}, "width"},
      {{{"min-width", true}}, "minWidth"},
      {{{"theme", "purple"}}, "theme"},
      {{{"backgroundColor", {1, 2, 300}}}, "backgroundColor"},
      {{{"proxyUrl", "not a url"}}, "proxyUrl"},
      {{{"decorations", 0}}, "decorations"},
  };
  for (const auto& c : cases) {
    auto settings = window_settings_from_json(c.options);
    ASSERT_FALSE(settings.ok()) << c.options.dump();
    // The backticks are part of the search, so a longer option name that merely contains the key
    // does not satisfy it.
    EXPECT_NE(settings.error().message.find("`" + c.key + "`"), std::string::npos) << settings.error().message;
  }
  // The top level must be an object; even an empty array is refused.
  EXPECT_FALSE(window_settings_from_json(JsonValue::array()).ok());
}

TEST(WindowSettingsFromJson, NamedValuesAreReadExactlyAndAnOtherNameListsTheAllowedOnes) {
  auto settings = window_settings_from_json(JsonValue{{"theme", "dark"},
                                                      {"titleBarStyle", "Overlay"},
                                                      {"backgroundThrottling", "suspend"},
                                                      {"scrollBarStyle", "fluentOverlay"}});
  ASSERT_TRUE(settings.ok()) << settings.error().message;
  EXPECT_EQ(settings->theme, harbor::Theme::Dark);
  EXPECT_EQ(settings->title_bar_style, harbor::TitleBarStyle::Overlay);
  EXPECT_EQ(settings->background_throttling, harbor::BackgroundThrottling::Suspend);
  EXPECT_EQ(settings->scroll_bar_style, harbor::ScrollBarStyle::FluentOverlay);

  const std::pair<const char*, const char*> refused[] = {
      {"theme", "\"light\" or \"dark\""},
      {"titleBarStyle", "\"Visible\", \"Transparent\" or \"Overlay\""},
      {"backgroundThrottling", "\"disabled\", \"suspend\" or \"throttle\""},
      {"scrollBarStyle", "\"default\" or \"fluentOverlay\""},
  };
  for (const auto& [key, allowed] : refused) {
    auto wrong = window_settings_from_json(JsonValue{{key, "Dark"}});  // names match case-sensitively
    ASSERT_FALSE(wrong.ok()) << key;
    // The whole message is compared here, so both the wording and the order of the allowed names
    // are fixed.
    EXPECT_EQ(wrong.error().message,
              std::string("invalid type for window option `") + key + "`: expected " + allowed);
  }
}

}  // namespace
