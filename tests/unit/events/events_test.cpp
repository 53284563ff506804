// Events: the name rule, listen / unlisten / emit scripts and the listener table, target
// matching, and the close-requested event.
#include <gtest/gtest.h>

#include "harbor/events/listeners.h"
#include "unit/bridge/harness.h"

namespace bridge_test {
namespace {

namespace events = harbor::events;

TEST(EventNames, Rule) {
  for (const char* ok : {"deep-link://new-url", "a_b:c/d-e", "naïve", "名前", "x1"}) EXPECT_TRUE(events::check_event_name(ok)) << ok;
  for (const char* bad : {"has space", "a.b", "semi;colon", "quote'", "emoji\xF0\x9F\x98\x80", "\xFF"}) {
    auto r = events::check_event_name(bad);
    ASSERT_FALSE(r) << bad;
    EXPECT_EQ(r.error().message, std::string("only alphanumeric, '-', '/', ':', '_' permitted for event names: ") + bad);
  }
}

TEST(EventTargets, MatchingRule) {
  auto t = [](const char* kind, const char* label = nullptr) {
    JsonValue v{{"kind", kind}};
    if (label) v["label"] = label;
    return v;
  };
  struct Case {
    JsonValue listener, emitted;
    bool match;
  };
  const std::vector<Case> cases = {
      {t("Any"), t("Window", "main"), true},
      {t("Window", "main"), t("Any"), true},
      {t("App"), t("App"), true},
      {t("App"), t("Window", "main"), false},
      {t("AnyLabel", "main"), t("Webview", "main"), true},
      {t("Window", "main"), t("AnyLabel", "main"), true},
      {t("Window", "main"), t("Window", "other"), false},
      {t("Window", "main"), t("Webview", "main"), false},
      {t("WebviewWindow", "main"), t("Webview", "main"), true},
      {t("Window", "main"), t("WebviewWindow", "main"), true},
  };
  for (const auto& c : cases)
    EXPECT_EQ(events::target_matches(c.listener, c.emitted), c.match) << c.listener << " hears " << c.emitted;
}

class EventsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    h.open_window();
    for (const char* key : {"plugin:event|listen", "plugin:event|unlisten", "plugin:event|emit", "plugin:event|emit_to"})
      h.gate->granted.insert(key);
  }
  JsonValue listen(const std::string& event, bridge::CallbackId handler, const std::string& label = "Any") {
    auto message = h.posted_call("plugin:event|listen", {{"event", event}, {"target", {{"kind", label}}}, {"handler", handler}});
    auto scripts = h.post(message);
    last_scripts = scripts;
    // The listener's page entry first, then the answer.
    if (scripts.size() != 2) return nullptr;
    const std::string prefix = "window.__harborBridge.runCallback(11, ";
    if (!scripts[1].starts_with(prefix)) return scripts[1];
    return JsonValue::parse(scripts[1].substr(prefix.size(), scripts[1].size() - prefix.size() - 1));
  }
  Harness h;
  std::vector<std::string> last_scripts;
};

TEST_F(EventsTest, TwoListenersGetTheirOwnIdsAndOneEmitReachesBoth) {
  JsonValue first = listen("ping", 100);
  JsonValue second = listen("ping", 200);
  ASSERT_TRUE(first.is_number_unsigned()) << first;
  ASSERT_TRUE(second.is_number_unsigned()) << second;
  EXPECT_NE(first, second);
  EXPECT_NE(last_scripts[0].find("\"handlerId\":200"), std::string::npos) << last_scripts[0];

  h.view().clear_scripts();
  ASSERT_TRUE(events::emit_event(*h.handle, "ping", JsonValue{{"n", 1}}));
  h.drain();
  auto scripts = h.view().scripts();
  ASSERT_EQ(scripts.size(), 1u);
  EXPECT_NE(scripts[0].find("dispatch({event: 'ping', payload: {\"n\":1}}, [" + first.dump() + "," + second.dump() + "])"),
            std::string::npos)
      << scripts[0];
}

TEST_F(EventsTest, IllegalNamesAreRefusedAndNothingIsSent) {
  auto scripts = h.post(h.posted_call("plugin:event|listen", {{"event", "bad name"}, {"target", {{"kind", "Any"}}}, {"handler", 1}}));
  ASSERT_EQ(scripts.size(), 1u);
  EXPECT_EQ(scripts[0], "window.__harborBridge.runCallback(22, \"only alphanumeric, '-', '/', ':', '_' permitted for event names: bad name\")");
  EXPECT_FALSE(events::listener_table(*h.handle).has_listener("main", "bad name"));
  EXPECT_FALSE(events::emit_event(*h.handle, "bad name", nullptr));
}

TEST_F(EventsTest, UnlistenRemovesTheListenerOnBothSides) {
  JsonValue id = listen("ping", 100);
  auto scripts = h.post(h.posted_call("plugin:event|unlisten", {{"event", "ping"}, {"eventId", id}}));
  ASSERT_EQ(scripts.size(), 2u);
  EXPECT_EQ(scripts[0], "window['__harborEventBus'].unregisterListener('ping', " + id.dump() + ")");
  h.view().clear_scripts();
  ASSERT_TRUE(events::emit_event(*h.handle, "ping", nullptr));
  h.drain();
  EXPECT_TRUE(h.view().scripts().empty());
}

TEST_F(EventsTest, EmitToReachesOnlyMatchingListenersAcrossWebViews) {
  h.open_window("other");
  JsonValue in_main = listen("ping", 1, "App");
  // A listener in the other web view, registered directly.
  auto other = events::listen(*h.handle, "other", "ping", JsonValue{{"kind", "Any"}}, 2);
  ASSERT_TRUE(other);
  EXPECT_GT(*other, in_main.get<std::uint32_t>());  // one counter for all web views
  h.drain();

  h.view().clear_scripts();
  h.view("other").clear_scripts();
  auto sent = h.post(h.posted_call("plugin:event|emit_to", {{"target", {{"kind", "Window"}, {"label", "x"}}}, {"event", "ping"}}));
  // The main page's App listener does not hear a window target; the other page's Any does.
  EXPECT_EQ(sent.size(), 1u) << ::testing::PrintToString(sent);  // only the answer
  auto other_scripts = h.view("other").scripts();
  ASSERT_EQ(other_scripts.size(), 1u);
  EXPECT_NE(other_scripts[0].find("payload: null}, [" + std::to_string(*other) + "]"), std::string::npos);
}

TEST_F(EventsTest, AListeningPageCancelsTheClose) {
  h.backend->request_close(0);
  h.drain();
  EXPECT_EQ(h.app->get_window("main"), nullptr);  // nobody listened: closed

  Harness listening;
  listening.open_window();
  ASSERT_TRUE(events::listen(*listening.handle, "main", std::string(events::kCloseRequestedEvent), JsonValue{{"kind", "Any"}}, 5));
  listening.drain();
  listening.view().clear_scripts();
  listening.backend->request_close(0);
  listening.drain();
  ASSERT_NE(listening.app->get_window("main"), nullptr);
  auto scripts = listening.view().scripts();
  ASSERT_EQ(scripts.size(), 1u);
  EXPECT_NE(scripts[0].find("event: 'harbor://window-close-requested'"), std::string::npos) << scripts[0];
}

TEST_F(EventsTest, AClosedWindowIsForgottenAndTheOtherPagesHearOfIt) {
  h.open_window("other");
  ASSERT_TRUE(events::listen(*h.handle, "other", "ping", JsonValue{{"kind", "Any"}}, 1));
  ASSERT_TRUE(events::listen(*h.handle, "main", std::string(events::kDestroyedEvent), JsonValue{{"kind", "Any"}}, 2));
  h.state().channel_data().push("other", bridge::BridgeBody(JsonValue(1)));
  h.drain();
  h.view().clear_scripts();

  h.backend->request_close(1);
  h.drain();
  ASSERT_EQ(h.app->get_window("other"), nullptr);
  EXPECT_FALSE(events::listener_table(*h.handle).has_listener("other", "ping"));
  EXPECT_EQ(h.state().channel_data().size("other"), 0u);
  auto scripts = h.view().scripts();
  ASSERT_EQ(scripts.size(), 1u);
  EXPECT_NE(scripts[0].find("event: 'harbor://window-destroyed'"), std::string::npos) << scripts[0];
}

}  // namespace
}  // namespace bridge_test
