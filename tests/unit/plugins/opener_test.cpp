// The opener's scope entries and checks, path patterns, and the reveal's argument rules.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "harbor/plugins/opener.h"
#include "unit/plugins/plugin_harness.h"

namespace plugin_test {
namespace {

using namespace harbor::plugins;
namespace fs = std::filesystem;

std::vector<OpenerScopeEntry> entries(std::initializer_list<const char*> json) {
  std::vector<OpenerScopeEntry> out;
  for (const char* text : json) out.push_back(decode_opener_scope_entry(JsonValue::parse(text)).value());
  return out;
}

TEST(OpenerScopeEntries, DecodesBothFormsAndRefusesOthers) {
  const std::string none_of_forms =
      "the scope entry matches none of its accepted forms: an object with \"url\" and \"app\", or with \"path\" and "
      "\"app\"";
  const std::string bad_app = "the \"app\" condition matches none of its accepted forms: null, a boolean or a program name";
  struct Case {
    const char* json;
    std::optional<OpenerScopeEntry::Kind> kind;
    std::string error;
  };
  const Case cases[] = {
      {R"({"url": "https://*"})", OpenerScopeEntry::Kind::Url, ""},
      {R"({"url": "https://*", "app": null})", OpenerScopeEntry::Kind::Url, ""},
      {R"({"path": "$HOME/**", "app": "code"})", OpenerScopeEntry::Kind::Path, ""},
      {R"({"url": 5, "path": "/x"})", OpenerScopeEntry::Kind::Path, ""},
      {R"({"url": "a", "app": 3})", std::nullopt, bad_app},
      {R"({"path": "a", "app": ["x"]})", std::nullopt, bad_app},
      {R"({"name": "x"})", std::nullopt, none_of_forms},
      {R"("https://*")", std::nullopt, none_of_forms},
      {R"({"url": "https://[a"})", std::nullopt, "unclosed character set in glob pattern: https://[a"},
  };
  for (const auto& c : cases) {
    auto entry = decode_opener_scope_entry(JsonValue::parse(c.json));
    if (c.kind) {
      ASSERT_TRUE(entry) << c.json << ": " << entry.error().message;
      EXPECT_EQ(entry->kind, *c.kind) << c.json;
    } else {
      ASSERT_FALSE(entry) << c.json;
      EXPECT_EQ(entry.error().message, c.error) << c.json;
    }
  }
}

TEST(OpenerScopeEntries, AppConditions) {
  const std::optional<std::string> none, code = "code";
  EXPECT_TRUE(app_condition_holds(AppCondition{}, none));
  EXPECT_FALSE(app_condition_holds(AppCondition{}, code));
  EXPECT_TRUE(app_condition_holds(AppCondition{true}, none));
  EXPECT_TRUE(app_condition_holds(AppCondition{true}, code));
  EXPECT_FALSE(app_condition_holds(AppCondition{false}, none));
  EXPECT_TRUE(app_condition_holds(AppCondition{std::string("code")}, code));
  EXPECT_FALSE(app_condition_holds(AppCondition{std::string("code")}, std::optional<std::string>("Code")));
  EXPECT_FALSE(app_condition_holds(AppCondition{std::string("code")}, none));
}

TEST(OpenerUrlScope, DenyWinsAndTheProgramMustBeAllowed) {
  const auto allow = entries({R"({"url": "https://*"})", R"({"url": "mailto:*", "app": true})",
                              R"({"url": "http://app.localhost:3000/*"})", R"({"path": "/**"})"});
  const auto deny = entries({R"({"url": "https://blocked.test/*"})"});
  struct Case {
    const char* url;
    std::optional<std::string> program;
    const char* error;  // nullptr: allowed
  };
  const Case cases[] = {
      {"https://example.com/a?b", std::nullopt, nullptr},
      {"https://example.com/", "firefox", "Not allowed to open url https://example.com/ with firefox"},
      {"mailto:a@b.test", "mutt", nullptr},
      {"https://blocked.test/x", std::nullopt, "Not allowed to open url https://blocked.test/x"},
      {"HTTPS://example.com/", std::nullopt, "Not allowed to open url HTTPS://example.com/"},  // case-sensitive
      {"http://app.localhost:3000/", std::nullopt, nullptr},
      {"http://app.localhost:30000/", std::nullopt, "Not allowed to open url http://app.localhost:30000/"},
      {"tel:123", std::nullopt, "Not allowed to open url tel:123"},
      {"/etc/passwd", std::nullopt, "Not allowed to open url /etc/passwd"},  // path entries never match a URL
  };
  for (const auto& c : cases) {
    auto r = check_url_scope(c.url, c.program, allow, deny);
    if (c.error) EXPECT_EQ(r ? std::string("allowed") : r.error().message, c.error) << c.url;
    else EXPECT_TRUE(r) << c.url << ": " << r.error().message;
  }
  EXPECT_FALSE(check_url_scope("https://example.com/", std::nullopt, {}, {}));
}

TEST(OpenerPathScope, PatternsByComponent) {
  struct Case {
    const char* pattern;
    const char* path;
    bool dot_literal;
    bool matches;
  };
  const Case cases[] = {
      {"/home/u/*", "/home/u/a.txt", false, true},
      {"/home/u/*", "/home/u/d/a.txt", false, false},  // "*" stays inside one name
      {"/home/u/**", "/home/u/d/a.txt", false, true},
      {"/home/u/**", "/home/u", false, true},
      {"/home/**/a.txt", "/home/x/y/a.txt", false, true},
      {"/home/u/*.txt", "/home/u/.hidden.txt", false, true},
      {"/home/u/*.txt", "/home/u/.hidden.txt", true, false},
      {"/home/u/.*", "/home/u/.hidden", true, true},
      {"/home/u/**", "/home/u/.ssh/id", true, false},
      {"/home/u/?.[ch]", "/home/u/a.c", false, true},
      {"home/u/*", "/home/u/a", false, false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(path_pattern_matches(c.pattern, c.path, c.dot_literal), c.matches) << c.pattern << " / " << c.path;
}

TEST(OpenerPathScope, RefusalsAndTheProgramRuleOverAllEntries) {
  const fs::path root = fs::temp_directory_path() / "harbor-opener-scope";
  const std::string base = root.generic_string();
  const auto allow = entries({("{\"path\": \"" + base + "/open/**\"}").c_str(), ("{\"path\": \"" + base + "/x\", \"app\": \"viewer\"}").c_str()});
  const auto deny = entries({("{\"path\": \"" + base + "/open/secret/**\"}").c_str()});
  EXPECT_TRUE(check_path_scope(base + "/open/a.txt", std::nullopt, allow, deny, false));
  EXPECT_EQ(check_path_scope(base + "/open/secret/k", std::nullopt, allow, deny, false).error().message,
            "Not allowed to open path " + base + "/open/secret/k");
  EXPECT_EQ(check_path_scope(base + "/open/../etc", std::nullopt, allow, deny, false).error().message,
            "Not allowed to open path " + base + "/open/../etc");
  // The pattern that matches names no program, but another allow entry allows "viewer".
  EXPECT_TRUE(check_path_scope(base + "/open/a.txt", "viewer", allow, deny, false));
  EXPECT_EQ(check_path_scope(base + "/open/a.txt", "other", allow, deny, false).error().message,
            "Not allowed to open path " + base + "/open/a.txt with other");
  const std::string home = expand_path_pattern("$HOME/docs");
  EXPECT_TRUE(home.ends_with("/docs") && !home.starts_with("$")) << home;
  EXPECT_EQ(expand_path_pattern("$HOMEX/docs"), "$HOMEX/docs");
}

TEST(OpenerReveal, ArgumentRules) {
  EXPECT_TRUE(reveal_items_in_dir({}));
  EXPECT_EQ(reveal_items_in_dir({""}).error().message, "cannot make an empty path absolute");
  EXPECT_EQ(reveal_items_in_dir({"/no/such/harbor/path"}).error().message, "path doesn't exist");
  const std::string root = fs::temp_directory_path().root_path().string();
  EXPECT_EQ(reveal_items_in_dir({root}).error().message, "Path doesn't have a parent: " + root);
  // The first failure ends it: an existing item before a missing one changes nothing.
  EXPECT_EQ(reveal_items_in_dir({fs::temp_directory_path().string(), ""}).error().message,
            "cannot make an empty path absolute");
}

class OpenerCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    h.open_window();
    h.register_plugins();
    for (const char* key : {"plugin:opener|open_url", "plugin:opener|open_path", "plugin:opener|reveal_item_in_dir"})
      h.gate->granted.insert(key);
  }
  PluginHarness h;
};

TEST_F(OpenerCommands, ArgumentChecksAndScopeRefusalsWithoutRules) {
  EXPECT_EQ(h.call_and_wait("plugin:opener|open_url"), (Outcome{"error", "command open_url missing required key url"}));
  EXPECT_EQ(h.call_and_wait("plugin:opener|open_path"), (Outcome{"error", "command open_path missing required key path"}));
  EXPECT_EQ(h.call_and_wait("plugin:opener|reveal_item_in_dir"),
            (Outcome{"error", "command reveal_item_in_dir missing required key paths"}));
  EXPECT_EQ(h.call_and_wait("plugin:opener|reveal_item_in_dir", {{"paths", "/tmp"}}).first, "error");
  EXPECT_EQ(h.call_and_wait("plugin:opener|reveal_item_in_dir", {{"paths", JsonValue::array()}}), (Outcome{"ok", nullptr}));
  // No rule store: nothing is in scope.
  EXPECT_EQ(h.call_and_wait("plugin:opener|open_url", {{"url", "https://x.test/"}, {"with", "inAppBrowser"}}),
            (Outcome{"error", "Not allowed to open url https://x.test/ with inAppBrowser"}));
  EXPECT_EQ(h.call_and_wait("plugin:opener|open_path", {{"path", "/tmp"}}), (Outcome{"error", "Not allowed to open path /tmp"}));
  EXPECT_EQ(h.call_and_wait("plugin:opener|open_url", {{"url", "https://x.test/"}, {"with", 3}}).first, "error");
}

TEST(OpenerPlugin, TheLinkScriptOnlyWhenAsked) {
  EXPECT_EQ(init_opener_plugin(true).page_scripts.size(), 1u);
  EXPECT_TRUE(init_opener_plugin(false).page_scripts.empty());
  EXPECT_NE(init_opener_plugin(true).page_scripts[0].find("plugin:opener|open_url"), std::string::npos);
}

}  // namespace
}  // namespace plugin_test
