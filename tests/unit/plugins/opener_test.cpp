// The opener's scope entries and checks, path patterns, and the reveal's argument rules.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "harbor/acl/rule_store.h"
#include "harbor/modules/base_directories.h"
#include "harbor/plugins/opener.h"
#include "unit/plugins/plugin_harness.h"

namespace plugin_test {
namespace {

using namespace harbor::plugins;
namespace fs = std::filesystem;

// The identifier handed to the pattern functions, from which the application's own folders are
// formed. The harness context uses a different one, "com.quorvane.app".
const std::string kIdentifier = "com.quorvane.test";

// Builds scope lists from JSON texts through the real decoder. The value() call means that every
// text must decode, so refusals are tested elsewhere. The pointers are read before the call
// returns, so callers may pass c_str() of temporary strings.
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
  // An empty kind means that a refusal with the given message is expected.
  struct Case {
    const char* json;
    std::optional<OpenerScopeEntry::Kind> kind;
    std::string error;
  };
  // An entry whose "url" is no string can still be read as a path entry, as the row with 5 and
  // "/x" shows. A bad "app" beside a good "url" or "path" gets its own message rather than the
  // general one, and an invalid glob is refused at decoding, before any URL is checked.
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

// A missing condition is not the same as true: it holds only when the caller names no program.
// True accepts both cases, and false refuses both, even the system's default program. A name must
// be equal, case included, and a call without a program does not satisfy it.
TEST(OpenerScopeEntries, AppConditions) {
  // Only the second variable gets the initialiser; the first is an empty optional, standing for a
  // call that names no program.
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
  // The entries differ in their program rule: the https one has no "app" and so refuses "firefox",
  // while the mailto one has true and so lets "mutt" through. The path entry would match any
  // absolute path, and is there to show that it has no say over URLs.
  const auto allow = entries({R"({"url": "https://*"})", R"({"url": "mailto:*", "app": true})",
                              R"({"url": "http://app.localhost:3000/*"})", R"({"path": "/**"})"});
  const auto deny = entries({R"({"url": "https://blocked.test/*"})"});
  struct Case {
    const char* url;
    std::optional<std::string> program;
    const char* error;  // nullptr: allowed
  };
  // The port rows show that the pattern is matched to its end: after "3000" it wants "/", where
  // "30000/" still has a "0". The program appears in the message only when one was named.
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
    // A success is turned into the text "allowed", so a URL that wrongly passes is reported as a
    // readable mismatch and error() is not asked of a success.
    if (c.error) EXPECT_EQ(r ? std::string("allowed") : r.error().message, c.error) << c.url;
    else EXPECT_TRUE(r) << c.url << ": " << r.error().message;
  }
  // With both lists empty the URL is refused: opening needs a matching allow entry, not just the
  // absence of a deny entry.
  EXPECT_FALSE(check_url_scope("https://example.com/", std::nullopt, {}, {}));
}

TEST(OpenerPathScope, PatternsByComponent) {
  struct Case {
    const char* pattern;
    const char* path;
    // When true, a leading dot in a name must be written in the pattern; wildcards do not match
    // it.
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
    EXPECT_EQ(path_pattern_matches(*expand_path_pattern(c.pattern, kIdentifier), c.path, c.dot_literal), c.matches)
        << c.pattern << " / " << c.path;
}

TEST(OpenerPathScope, RefusalsAndTheProgramRuleOverAllEntries) {
  // The test creates nothing under this folder; the checks give their verdict for paths that need
  // not exist.
  const fs::path root = fs::temp_directory_path() / "harbor-opener-scope";
  const std::string base = root.generic_string();
  // The first entry allows a tree but names no program; the second names "viewer" for an unrelated
  // path. Together they set up the program check further down.
  const auto allow = entries({("{\"path\": \"" + base + "/open/**\"}").c_str(), ("{\"path\": \"" + base + "/x\", \"app\": \"viewer\"}").c_str()});
  const auto deny = entries({("{\"path\": \"" + base + "/open/secret/**\"}").c_str()});
  EXPECT_TRUE(check_path_scope(base + "/open/a.txt", std::nullopt, allow, deny, false, kIdentifier));
  EXPECT_EQ(check_path_scope(base + "/open/secret/k", std::nullopt, allow, deny, false, kIdentifier).error().message,
            "Not allowed to open path " + base + "/open/secret/k");
  // The path begins with the allowed folder's text, but normalises to "/etc" beside "open" and is
  // outside. The message repeats the path as the caller wrote it.
  EXPECT_EQ(check_path_scope(base + "/open/../etc", std::nullopt, allow, deny, false, kIdentifier).error().message,
            "Not allowed to open path " + base + "/open/../etc");
  // The pattern that matches names no program, but another allow entry allows "viewer".
  EXPECT_TRUE(check_path_scope(base + "/open/a.txt", "viewer", allow, deny, false, kIdentifier));
  // No allow entry accepts "other", so the path's own match does not help. The message ends with
  // the program, unlike the refusals above.
  EXPECT_EQ(check_path_scope(base + "/open/a.txt", "other", allow, deny, false, kIdentifier).error().message,
            "Not allowed to open path " + base + "/open/a.txt with other");
}

// Each variable stands for its directory code's folder, as the path module resolves it.
TEST(OpenerPathScope, VariablesAreThePathResolversFolders) {
  // The numbers are the directory codes that base_directory takes. A variable tied to the wrong
  // code would expand to another folder and fail the match below.
  const std::pair<const char*, std::uint16_t> variables[] = {
      {"AUDIO", 1},     {"CACHE", 2},      {"CONFIG", 3},        {"DATA", 4},      {"LOCALDATA", 5}, {"DOCUMENT", 6},
      {"DOWNLOAD", 7},  {"PICTURE", 8},    {"PUBLIC", 9},        {"VIDEO", 10},    {"RESOURCE", 11}, {"TEMP", 12},
      {"APPCONFIG", 13}, {"APPDATA", 14},  {"APPLOCALDATA", 15}, {"APPCACHE", 16}, {"APPLOG", 17},   {"DESKTOP", 18},
      {"EXE", 19},      {"FONT", 20},      {"HOME", 21},         {"RUNTIME", 22},  {"TEMPLATE", 23},
  };
  for (const auto& [name, code] : variables) {
    auto folder = harbor::modules::base_directory(code, kIdentifier);
    auto pattern = expand_path_pattern(std::string("$") + name + "/*.txt", kIdentifier);
    // A folder the system does not give here leaves the entry matching nothing.
    ASSERT_EQ(pattern.has_value(), folder.ok()) << name;
    // Reached without a folder only when the pattern is absent as well, because the assertion
    // above ties the two together; there is then nothing to match.
    if (!folder) continue;
    // The folder is normalised and written with "/" before the file name is added, giving the form
    // in which the matcher is handed its paths here.
    const std::string inside = fs::path(*folder).lexically_normal().generic_string() + "/a.txt";
    EXPECT_TRUE(path_pattern_matches(*pattern, inside, false)) << name << ": " << inside;
    EXPECT_FALSE(path_pattern_matches(*pattern, "/elsewhere/a.txt", false)) << name;
  }
  // Only a whole leading name is a variable.
  EXPECT_FALSE(path_pattern_matches(*expand_path_pattern("$HOMEX/*", kIdentifier), "/x/a", false));
  // Further along in a pattern the same characters are plain text: "/x/$HOME" matches the path
  // spelled exactly so and no other name.
  EXPECT_FALSE(path_pattern_matches(*expand_path_pattern("/x/$HOME", kIdentifier), "/x/y", false));
  EXPECT_TRUE(path_pattern_matches(*expand_path_pattern("/x/$HOME", kIdentifier), "/x/$HOME", false));
}

#ifndef _WIN32
// The folders here come from the environment: one whose names hold wildcard characters.
class OpenerPathVariables : public ::testing::Test {
 protected:
  // Points the environment variables at fresh folders under the temporary directory. TMPDIR itself
  // is replaced in the loop, so the root has to be worked out before that.
  void SetUp() override {
    // One folder per case: CTest runs the cases side by side, each in a process of its own.
    m_root = fs::temp_directory_path() /
             (std::string("harbor-opener-vars-") + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Removes what an interrupted earlier run may have left, since a leftover file could make an
    // existence check pass.
    fs::remove_all(m_root);
    // Read as a pattern, "[u]" would be a set and "*" a wildcard, so "home [u]*" would match a
    // folder called "home u". The tests use this to see whether the folder is taken literally.
    home = (m_root / "home [u]*").generic_string();
    config = (m_root / "config").generic_string();
    data = (m_root / "data").generic_string();
    temp = (m_root / "tmp").generic_string();
    for (const auto& [name, value] : {std::pair{"HOME", &home}, std::pair{"XDG_CONFIG_HOME", &config},
                                     std::pair{"XDG_DATA_HOME", &data}, std::pair{"TMPDIR", &temp}}) {
      // The old value is copied into a string before setenv replaces it, as the pointer from
      // getenv may not outlive that call. An empty optional records that the variable was not set.
      if (const char* old = std::getenv(name)) m_saved.emplace_back(name, old);
      else m_saved.emplace_back(name, std::nullopt);
      fs::create_directories(*value);
      // The last argument asks for an existing value to be overwritten.
      setenv(name, value->c_str(), 1);
    }
  }
  // Variables that were unset before are removed again instead of being set to an empty text,
  // which programs may treat differently.
  void TearDown() override {
    for (const auto& [name, value] : m_saved) {
      if (value) setenv(name.c_str(), value->c_str(), 1);
      else unsetenv(name.c_str());
    }
    fs::remove_all(m_root);
  }
  std::string home, config, data, temp;

 private:
  fs::path m_root;
  // Names and earlier values, filled in SetUp and put back in TearDown.
  std::vector<std::pair<std::string, std::optional<std::string>>> m_saved;
};

TEST_F(OpenerPathVariables, FoldersMatchLiterallyAndTheRestAsPattern) {
  struct Case {
    const char* pattern;
    std::string path;
    bool matches;
  };
  // The application folders add the identifier to the base folder: $APPCONFIG is the config folder
  // plus "com.quorvane.test", so "other" beside it does not match. $APPLOG lies under the data
  // folder and adds "logs" after the identifier.
  const Case cases[] = {
      {"$HOME/*.txt", home + "/a.txt", true},
      {"$HOME/*.txt", home + "/d/a.txt", false},
      {"$HOME", home, true},
      // The folder's "[u]" and "*" are its own characters, not a set and a wildcard (as
      // such, the first case would not match at all).
      {"$HOME/*", (fs::path(home).parent_path() / "home u/a").generic_string(), false},
      {"$APPCONFIG/**", config + "/" + kIdentifier + "/settings/x.json", true},
      {"$APPCONFIG/**", config + "/other/x.json", false},
      {"$APPLOG/*.log", data + "/" + kIdentifier + "/logs/a.log", true},
      {"$LOCALDATA/**", data + "/x", true},
      {"$TEMP/**", temp + "/x/y", true},
      {"$TEMP\\*", temp + "/x", true},  // either separator after the variable
  };
  for (const auto& c : cases)
    EXPECT_EQ(path_pattern_matches(*expand_path_pattern(c.pattern, kIdentifier), c.path, false), c.matches)
        << c.pattern << " / " << c.path;
}

TEST_F(OpenerPathVariables, OpenPathScopeWithVariables) {
  // If $RUNTIME has no folder, its entry matches nothing and must not spoil the $HOME entry beside
  // it.
  const auto allow = entries({R"({"path": "$HOME/**"})", R"({"path": "$RUNTIME/**"})"});
  const auto deny = entries({R"({"path": "$HOME/.ssh/**"})"});
  EXPECT_TRUE(check_path_scope(home + "/notes/a.txt", std::nullopt, allow, deny, false, kIdentifier));
  EXPECT_EQ(check_path_scope(home + "/.ssh/id", std::nullopt, allow, deny, false, kIdentifier).error().message,
            "Not allowed to open path " + home + "/.ssh/id");
  // Judged after normalising: the way out of the home through ".." is not inside it.
  EXPECT_FALSE(check_path_scope(home + "/../outside", std::nullopt, allow, deny, false, kIdentifier));
  // A variable with no folder on this system ($RUNTIME) allows nothing.
  EXPECT_FALSE(check_path_scope("/run/x", std::nullopt, entries({R"({"path": "$RUNTIME/**"})"}), {}, false, kIdentifier));
}

// The command itself: the variable resolved for the application's own identifier, the
// program named by "with" run on the path.
TEST_F(OpenerPathVariables, OpenPathRunsTheNamedProgramInsideTheScope) {
  harbor::ApplicationContext context = PluginHarness::default_context();
  harbor::acl::ResolvedAccessRules rules;
  // The table holds an allow list and a deny list for the plugin; the deny list is left empty. The
  // single "*" allows items directly in "opened" and no deeper, and "touch" is the one program
  // accepted.
  rules.global_scope_table["opener"] = {{JsonValue::parse(R"({"path": "$APPLOCALDATA/opened/*", "app": "touch"})")}, {}};
  context.access_rules = std::make_shared<harbor::acl::AccessRuleStore>(harbor::acl::ManifestTable{}, std::move(rules));
  // The harness is built here and not as a fixture member, because it needs the context with these
  // rules and must start after SetUp has changed the environment.
  PluginHarness h(std::move(context));
  h.open_window();
  h.register_plugins();
  h.gate->granted.insert("plugin:opener|open_path");
  // This is where $APPLOCALDATA leads for the harness application: the data folder, then its
  // identifier. The folder is created first, since touch makes a file but not its parents.
  const fs::path folder = fs::path(data) / "com.quorvane.app" / "opened";
  fs::create_directories(folder);
  const std::string made = (folder / "made").generic_string();
  EXPECT_EQ(h.call_and_wait("plugin:opener|open_path", {{"path", made}, {"with", "touch"}}), (Outcome{"ok", nullptr}));
  // The command's "ok" does not wait for touch to finish, so the file is polled for: 1000 rounds
  // of 10 ms, about ten seconds at most, ending as soon as it appears.
  for (int i = 0; i < 1000 && !fs::exists(made); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_TRUE(fs::exists(made));
  // Opened as judged: through a link, ".." would lead to the link's parent folder instead.
  fs::create_directories(fs::path(data) / "elsewhere");
  // The link inside the allowed folder leads to "elsewhere", directly under the data folder. For
  // "opened/link/../made-here" the text gives "opened/made-here", while the file system, following
  // the link, would give "made-here" in the data folder.
  fs::create_symlink(fs::path(data) / "elsewhere", folder / "link");
  const std::string through_link = (folder / "link" / ".." / "made-here").generic_string();
  EXPECT_EQ(h.call_and_wait("plugin:opener|open_path", {{"path", through_link}, {"with", "touch"}}),
            (Outcome{"ok", nullptr}));
  for (int i = 0; i < 1000 && !fs::exists(folder / "made-here"); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  // Both places are checked: the file must be where the scope check placed it, and must not be
  // where the link would have led. The wait above comes first, as the second check would mean
  // nothing before touch has run.
  EXPECT_TRUE(fs::exists(folder / "made-here"));
  EXPECT_FALSE(fs::exists(fs::path(data) / "made-here"));
  // Another application's folder of the same kind is outside.
  const std::string other = (fs::path(data) / "com.other.app" / "opened" / "made").generic_string();
  // Same data folder, same "opened" and the allowed program; just the identifier differs, so the
  // refusal comes from the path.
  EXPECT_EQ(h.call_and_wait("plugin:opener|open_path", {{"path", other}, {"with", "touch"}}),
            (Outcome{"error", "Not allowed to open path " + other + " with touch"}));
}
#endif

TEST(OpenerReveal, ArgumentRules) {
  // An empty list is a success with nothing to show.
  EXPECT_TRUE(reveal_items_in_dir({}));
  EXPECT_EQ(reveal_items_in_dir({""}).error().message, "cannot make an empty path absolute");
  // The rules apply in turn: a path must be non-empty, then exist, then have a parent. This one
  // gets past the first and fails the second.
  EXPECT_EQ(reveal_items_in_dir({"/no/such/harbor/path"}).error().message, "path doesn't exist");
  // The root is taken from the temporary directory, so it exists on either platform, and the
  // missing parent is the rule it breaks.
  const std::string root = fs::temp_directory_path().root_path().string();
  EXPECT_EQ(reveal_items_in_dir({root}).error().message, "Path doesn't have a parent: " + root);
  // The first failure ends it: an existing item before a missing one changes nothing.
  EXPECT_EQ(reveal_items_in_dir({fs::temp_directory_path().string(), ""}).error().message,
            "cannot make an empty path absolute");
}

// Grants the three commands but gives no scope rules, so a call passes the permission check and is
// then judged by its arguments and by an empty scope.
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
  // The missing argument is reported before any scope question, with the bare command name and the
  // key it wanted.
  EXPECT_EQ(h.call_and_wait("plugin:opener|open_url"), (Outcome{"error", "command open_url missing required key url"}));
  EXPECT_EQ(h.call_and_wait("plugin:opener|open_path"), (Outcome{"error", "command open_path missing required key path"}));
  EXPECT_EQ(h.call_and_wait("plugin:opener|reveal_item_in_dir"),
            (Outcome{"error", "command reveal_item_in_dir missing required key paths"}));
  // A single string is not accepted in place of the list; an empty list is, and does nothing.
  EXPECT_EQ(h.call_and_wait("plugin:opener|reveal_item_in_dir", {{"paths", "/tmp"}}).first, "error");
  EXPECT_EQ(h.call_and_wait("plugin:opener|reveal_item_in_dir", {{"paths", JsonValue::array()}}), (Outcome{"ok", nullptr}));
  // No rule store: nothing is in scope.
  EXPECT_EQ(h.call_and_wait("plugin:opener|open_url", {{"url", "https://x.test/"}, {"with", "inAppBrowser"}}),
            (Outcome{"error", "Not allowed to open url https://x.test/ with inAppBrowser"}));
  // "/tmp" is refused for want of an allow entry, whether or not it exists. No program was named,
  // so the message has no "with" part.
  EXPECT_EQ(h.call_and_wait("plugin:opener|open_path", {{"path", "/tmp"}}), (Outcome{"error", "Not allowed to open path /tmp"}));
  // A program that is not a text is an error of its own; the wording is left open.
  EXPECT_EQ(h.call_and_wait("plugin:opener|open_url", {{"url", "https://x.test/"}, {"with", 3}}).first, "error");
}

// The flag decides whether the plugin brings a page script. That script calls the open_url command
// by its full key, so renaming the command means changing the script as well.
TEST(OpenerPlugin, TheLinkScriptOnlyWhenAsked) {
  EXPECT_EQ(init_opener_plugin(true).page_scripts.size(), 1u);
  EXPECT_TRUE(init_opener_plugin(false).page_scripts.empty());
  EXPECT_NE(init_opener_plugin(true).page_scripts[0].find("plugin:opener|open_url"), std::string::npos);
}

}  // namespace
}  // namespace plugin_test
