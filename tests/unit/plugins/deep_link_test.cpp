// The deep-link plugin: settings, the link taken from a command line and its event,
// "get_current", and the registry commands' argument rule.
#include <optional>
#include <gtest/gtest.h>

#include "harbor/events/listeners.h"
#include "harbor/plugins/deep_link.h"
#include "unit/plugins/plugin_harness.h"

namespace plugin_test {
namespace {

using namespace harbor::plugins;

// One settings text and the outcome of reading it. A refusal is compared with the full message, so
// a changed wording in the reader must be changed here too.
struct SettingsCase {
  const char* json;
  const char* error;  // nullptr: reads
};

// A wrong member anywhere in the desktop value refuses the whole value with one general message,
// even when another list entry is good. The mobile list reports its own specific fault instead.
// Unknown members such as "other" are ignored.
TEST(DeepLinkSettings, AcceptedFormsAndRefusals) {
  const SettingsCase cases[] = {
      {R"({"desktop": {"schemes": ["quorvane"]}})", nullptr},
      {R"({"desktop": [{"schemes": ["a"]}, {"schemes": ["b"], "role": "Viewer", "name": "B"}]})", nullptr},
      {R"({"desktop": [], "other": 1})", nullptr},
      {R"({"mobile": [{"host": "x.test", "path-prefix": ["/a"], "appLink": true}]})", nullptr},
      {R"({"desktop": 3})",
       "invalid configuration `plugins.deep-link`: `desktop`: the value matches none of the accepted forms of the "
       "desktop entry (one protocol object, or a list of protocol objects)"},
      {R"({"desktop": [{"schemes": ["a"]}, {"schemes": [1]}]})",
       "invalid configuration `plugins.deep-link`: `desktop`: the value matches none of the accepted forms of the "
       "desktop entry (one protocol object, or a list of protocol objects)"},
      {R"({"desktop": {"schemes": ["a"], "role": "Owner"}})",
       "invalid configuration `plugins.deep-link`: `desktop`: the value matches none of the accepted forms of the "
       "desktop entry (one protocol object, or a list of protocol objects)"},
      {R"({"mobile": [{"pathPrefix": ["/a"], "path-prefix": ["/b"]}]})",
       "invalid configuration `plugins.deep-link`: `mobile`: duplicate field `pathPrefix`"},
      {R"({"mobile": {"host": "x"}})", "invalid configuration `plugins.deep-link`: `mobile`: expected a list of entries"},
      {R"([1])", "invalid configuration `plugins.deep-link`: expected an object"},
  };
  for (const auto& c : cases) {
    const JsonValue section = JsonValue::parse(c.json);
    auto settings = read_deep_link_settings(&section);
    if (c.error) {
      ASSERT_FALSE(settings) << c.json;
      EXPECT_EQ(settings.error().message, c.error) << c.json;
    } else {
      ASSERT_TRUE(settings) << c.json << ": " << settings.error().message;
      // Two layers are checked: the Result says the section could be read, the optional inside it
      // says there are settings at all.
      EXPECT_TRUE(settings->has_value()) << c.json;
    }
  }
  // A default-constructed JsonValue is JSON null. Reading it succeeds but yields no settings,
  // which differs from both a refusal and an empty object.
  const JsonValue null_section;
  auto none = read_deep_link_settings(&null_section);
  ASSERT_TRUE(none);
  EXPECT_FALSE(none->has_value());
}

TEST(DeepLinkSettings, KeepsEveryMemberAndMatchesSchemesExactly) {
  const JsonValue section = JsonValue::parse(R"({
    "mobile": [{"host": "x.test", "path-pattern": ["/p.*"], "app-link": false}, {}],
    "desktop": [{"schemes": ["one", "Two"], "domains": ["d.test"]}, {"schemes": ["three"], "role": "None"}]})");
  auto read = read_deep_link_settings(&section);
  ASSERT_TRUE(read) << read.error().message;
  // The first star opens the Result, the second the optional inside it; the assertion above covers
  // the first of them.
  const DeepLinkSettings& s = **read;
  ASSERT_EQ(s.mobile.size(), 2u);
  EXPECT_EQ(s.mobile[0].host, "x.test");
  EXPECT_EQ(s.mobile[0].path_pattern, std::vector<std::string>{"/p.*"});
  EXPECT_EQ(s.mobile[0].app_link, false);
  // The second mobile entry is an empty object, so this is the default scheme list and its order.
  EXPECT_EQ(s.mobile[1].scheme, (std::vector<std::string>{"https", "http"}));
  // The desktop member is a variant that keeps the form it was written in. A list was given, so
  // the list alternative must be held; std::get throws for the other one.
  const auto& list = std::get<std::vector<DeepLinkProtocol>>(s.desktop);
  EXPECT_EQ(list[0].domains, std::vector<std::string>{"d.test"});
  // The first entry names no role and gets Editor. The text "None" in the second is a role of its
  // own and not the absence of one.
  EXPECT_EQ(list[0].role, DeepLinkRole::Editor);
  EXPECT_EQ(list[1].role, DeepLinkRole::None);
  EXPECT_TRUE(is_configured_scheme(s, "one"));
  EXPECT_TRUE(is_configured_scheme(s, "three"));
  EXPECT_FALSE(is_configured_scheme(s, "two"));  // parsed schemes are lower case: "Two" never matches
  // "on" is the beginning of "one": a scheme must match as a whole, not as a prefix.
  EXPECT_FALSE(is_configured_scheme(s, "on"));
}

TEST(DeepLinkSchemeNames, OnlyUrlSchemeNamesPass) {
  // Digits, "+", "-" and "." are accepted after the first letter; the refused list below starts
  // names with a digit and a "+" to show that they may not lead.
  for (const char* good : {"quorvane", "a", "web+app", "x-y.z9"}) EXPECT_TRUE(is_valid_scheme_name(good)) << good;
  for (const char* bad : {"", "9abc", "+a", "a b", "a/b", "..\\x", "a:b", "quorvane\\shell", "é"})
    EXPECT_FALSE(is_valid_scheme_name(bad)) << bad;
}

// Uses the single-object form of the desktop setting, so the forwarding tests cover the variant's
// other alternative from the list read above.
DeepLinkSettings quorvane_settings() {
  DeepLinkSettings s;
  s.desktop = DeepLinkProtocol{{"quorvane"}, {}, std::nullopt, DeepLinkRole::Editor};
  return s;
}

// Opens a window and registers a listener for the new-link event, so that an emitted event becomes
// a script in the window's view, where the tests can read it.
class DeepLinkForwarding : public ::testing::Test {
 protected:
  void SetUp() override {
    h.open_window();
    // The answer to listen comes through a callback, so it is kept in an optional: empty means the
    // callback never ran, which the assertion after the drain tells apart from an error result.
    std::optional<harbor::Result<std::uint32_t>> listened;
    harbor::events::listen(*h.handle, "main", std::string(kNewUrlEvent), JsonValue{{"kind", "Any"}}, 5,
                           [&](harbor::Result<std::uint32_t> r) { listened.emplace(std::move(r)); });
    h.drain();
    ASSERT_TRUE(listened && *listened);
    // Drops the scripts that opening and listening left behind, so that later looks find just what
    // the test itself caused.
    h.view().clear_scripts();
  }
  // The payloads of "deep-link://new-url" sent to the page since the last look.
  std::vector<std::string> emitted() {
    // Work still queued has to run before the scripts are read, or an event just emitted would be
    // missed.
    h.drain();
    std::vector<std::string> out;
    for (const auto& script : h.view().scripts()) {
      const std::string marker = "payload: ";
      auto at = script.find("event: 'deep-link://new-url', " + marker);
      if (at == std::string::npos) continue;
      at = script.find(marker, at) + marker.size();
      out.push_back(script.substr(at, script.find("}, [", at) - at));
    }
    // Clearing makes the next call return new events alone; a call whose result is ignored
    // therefore serves to discard earlier ones.
    h.view().clear_scripts();
    return out;
  }
  PluginHarness h;
};

TEST_F(DeepLinkForwarding, OnlyOneLinkOfAConfiguredSchemeIsTaken) {
  struct Case {
    std::vector<std::string> args;
    const char* current;  // JSON of the current list afterwards
    bool emits;
  };
  // One state serves all the rows, so their order matters: the last row expects the link that the
  // row before it stored, and the first rows expect null because nothing has been taken yet.
  DeepLinkState state(*h.handle, quorvane_settings());
  // A link counts when it is the sole argument after the program name, which is why the row with
  // "--flag" takes nothing. The scheme is compared after parsing: "QUORVANE" becomes "quorvane",
  // while "Open/A" keeps its case.
  const Case cases[] = {
      {{"exe"}, "null", false},
      {{"exe", "https://app.quorvane.com/"}, "null", false},
      {{"exe", "quorvane://open/a", "--flag"}, "null", false},
      {{"exe", "not a url"}, "null", false},
      {{"exe", "QUORVANE://Open/A?b#c"}, R"(["quorvane://Open/A?b#c"])", true},
      {{"exe", "quorvane:x y"}, R"(["quorvane:x y"])", true},  // replaces the list
      {{"exe", "other://x"}, R"(["quorvane:x y"])", false},  // a foreign scheme leaves it
  };
  for (const auto& c : cases) {
    forward_deep_link_arguments(state, c.args);
    // The current list is read under the state's lock. The guard ends with the loop body, so it is
    // released before the next row forwards its arguments.
    std::lock_guard lock(state.lock);
    // Stays null when no link is held, which keeps "no list" distinct from an empty array in the
    // dumped text.
    JsonValue current = nullptr;
    if (state.current) {
      current = JsonValue::array();
      for (const auto& url : *state.current) current.push_back(url.href());
    }
    EXPECT_EQ(current.dump(), c.current) << c.args.back();
  }
  // Only the two taken links reached the page, each as the array of its one text.
  h.drain();
  std::vector<std::string> payloads;
  for (const auto& script : h.view().scripts())
    if (script.find("deep-link://new-url") != std::string::npos) payloads.push_back(script);
  // Two of the seven rows carry a link that is taken. A foreign or unparsable argument must not
  // send an event with the old list.
  ASSERT_EQ(payloads.size(), 2u);
  EXPECT_NE(payloads[0].find(R"(payload: ["quorvane://Open/A?b#c"])"), std::string::npos) << payloads[0];
  EXPECT_NE(payloads[1].find(R"(payload: ["quorvane:x y"])"), std::string::npos) << payloads[1];
}

// The link is well formed, but without settings no scheme is configured, so neither the stored
// list nor the page may change.
TEST_F(DeepLinkForwarding, WithoutSettingsNothingIsTaken) {
  DeepLinkState state(*h.handle, std::nullopt);
  forward_deep_link_arguments(state, {"exe", "quorvane://x"});
  EXPECT_FALSE(state.current);
  EXPECT_TRUE(emitted().empty());
}

TEST_F(DeepLinkForwarding, TheHandoverSeamFindsTheStateOnceSetUp) {
  // This overload takes the application handle and looks the state up itself. A call before set-up
  // must be harmless, and its link is not kept for later: the state below starts with "first".
  forward_deep_link_arguments(*h.handle, {"exe", "quorvane://before"});  // no state yet: nothing
  EXPECT_TRUE(emitted().empty());
  // Set-up reads the command line it is given, so a link the program was started with is already
  // current when it returns.
  ASSERT_TRUE(set_up_deep_link(*h.handle, quorvane_settings(), {"exe", "quorvane://first"}));
  auto state = h.app->state<DeepLinkState>();
  ASSERT_TRUE(state);
  EXPECT_EQ(state->current.value().at(0).href(), "quorvane://first");
  // Discards whatever set-up sent, so the comparison below sees the second link's event alone.
  emitted();
  forward_deep_link_arguments(*h.handle, {"exe", "quorvane://second"});
  EXPECT_EQ(emitted(), std::vector<std::string>{R"(["quorvane://second"])"});
}

// Registers the plugins and grants the four commands, so an error in these tests comes from the
// command itself and not from a missing permission.
class DeepLinkCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    h.open_window();
    h.register_plugins();
    for (const char* key : {"plugin:deep-link|get_current", "plugin:deep-link|register", "plugin:deep-link|unregister",
                            "plugin:deep-link|is_registered"})
      h.gate->granted.insert(key);
  }
  PluginHarness h;
};

TEST_F(DeepLinkCommands, GetCurrentAnswersTheCurrentList) {
  // This test program's own command line holds no link.
  EXPECT_EQ(h.call_and_wait("plugin:deep-link|get_current"), (Outcome{"ok", nullptr}));
  // The state exists even when the plugin has no settings; the command answers null from it
  // instead of failing.
  auto state = h.app->state<DeepLinkState>();
  ASSERT_TRUE(state);
  // The harness context has no deep-link section: no settings, so nothing is taken.
  forward_deep_link_arguments(*h.handle, {"exe", "quorvane://x"});
  EXPECT_EQ(h.call_and_wait("plugin:deep-link|get_current"), (Outcome{"ok", nullptr}));
}

TEST_F(DeepLinkCommands, GetCurrentAfterALinkWasTaken) {
  // The settings have to be in the context before the harness is built and the plugins are
  // registered, so this test makes its own harness and leaves the fixture's unused.
  auto context = PluginHarness::default_context();
  context.config.plugins.insert_plugin_setting("deep-link", JsonValue::parse(R"({"desktop": {"schemes": ["quorvane"]}})"));
  PluginHarness with_settings(std::move(context));
  with_settings.open_window();
  with_settings.register_plugins();
  with_settings.gate->granted.insert("plugin:deep-link|get_current");
  forward_deep_link_arguments(*with_settings.handle, {"exe", "quorvane://open?id=7"});
  EXPECT_EQ(with_settings.call_and_wait("plugin:deep-link|get_current"),
            (Outcome{"ok", JsonValue::array({"quorvane://open?id=7"})}));
}

TEST_F(DeepLinkCommands, ProtocolsThatAreNoSchemeNamesAreRefusedFirst) {
  // Begins with the backtick that closes the quoted protocol name, so each expectation is the
  // opening words, the name and this tail.
  const std::string refusal_tail =
      "`: a URL scheme starts with an ASCII letter and holds only ASCII letters, digits, \"+\", \"-\" and \".\"";
  for (const char* command : {"register", "unregister", "is_registered"}) {
    const std::string key = std::string("plugin:deep-link|") + command;
    EXPECT_EQ(h.call_and_wait(key, {{"protocol", "..\\..\\Run"}}), (Outcome{"error", "invalid protocol `..\\..\\Run" + refusal_tail}));
    EXPECT_EQ(h.call_and_wait(key, {{"protocol", "a/b"}}), (Outcome{"error", "invalid protocol `a/b" + refusal_tail}));
    // Without arguments the message names the bare command, not the full "plugin:deep-link|" key.
    EXPECT_EQ(h.call_and_wait(key), (Outcome{"error", "command " + std::string(command) + " missing required key protocol"}));
    // A number is an argument of the wrong type. Just the kind of outcome is checked, so the
    // wording may change freely.
    EXPECT_EQ(h.call_and_wait(key, {{"protocol", 5}}).first, "error");
  }
}

TEST_F(DeepLinkCommands, UnknownCommandsAreNotFound) {
  // The unknown command is granted on purpose: the call then gets past the permission check and
  // the answer comes from the command lookup.
  h.gate->granted.insert("plugin:deep-link|open");
  EXPECT_EQ(h.call_and_wait("plugin:deep-link|open"), (Outcome{"error", "Command open not found"}));
}

}  // namespace
}  // namespace plugin_test
