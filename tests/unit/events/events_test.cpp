// Events: the name rule, listen / unlisten / emit scripts and the listener table, target
// matching, and the close-requested event.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "harbor/events/listeners.h"
#include "unit/bridge/harness.h"

namespace bridge_test {
namespace {

namespace events = harbor::events;

// Listens directly, as the host would; the test web view reports the page script at once.
harbor::Result<std::uint32_t> listen_now(const harbor::ApplicationHandle& app, const std::string& webview,
                                         const std::string& event, bridge::CallbackId handler) {
  // events::listen answers through a callback, which fills this local by reference, so the answer
  // must come before the function returns. A value still empty after the call becomes an error
  // instead of being dereferenced.
  std::optional<harbor::Result<std::uint32_t>> out;
  events::listen(app, webview, event, JsonValue{{"kind", "Any"}}, handler, [&](harbor::Result<std::uint32_t> r) { out.emplace(std::move(r)); });
  if (!out) return harbor::make_error("listen did not finish");
  return std::move(*out);
}

// The emoji is well-formed UTF-8 but a symbol, while 0xFF is no UTF-8 at all; the message repeats
// either name byte for byte.
TEST(EventNames, Rule) {
  for (const char* ok : {"deep-link://new-url", "a_b:c/d-e", "naïve", "名前", "x1"}) EXPECT_TRUE(events::check_event_name(ok)) << ok;
  for (const char* bad : {"has space", "a.b", "semi;colon", "quote'", "emoji\xF0\x9F\x98\x80", "\xFF"}) {
    auto r = events::check_event_name(bad);
    ASSERT_FALSE(r) << bad;
    EXPECT_EQ(r.error().message, std::string("only alphanumeric, '-', '/', ':', '_' permitted for event names: ") + bad);
  }
}

// Every code point against the Unicode Character Database: letters (L*) and numbers (N*)
// pass, everything else (marks, punctuation, symbols, separators, controls, unassigned) fails.
TEST(EventNames, LetterOrDigitFollowsTheUnicodeCharacterDatabase) {
  std::ifstream data("/usr/share/unicode/UnicodeData.txt");
  ASSERT_TRUE(data) << "the unicode-data package is not installed";
  std::vector<bool> alnum(0x110000, false);
  std::string line;
  char32_t range_first = 0;
  while (std::getline(data, line)) {
    // Fields are separated by semicolons: field 0 is the code point in hex, field 1 its name and
    // field 2 its general category. Code points that the file does not list stay false, so
    // unassigned ones are expected to be refused.
    std::vector<std::string> f;
    std::stringstream fields(line);
    for (std::string x; std::getline(fields, x, ';');) f.push_back(x);
    const char32_t cp = static_cast<char32_t>(std::stoul(f[0], nullptr, 16));
    const bool yes = f[2][0] == 'L' || f[2][0] == 'N';
    // Large blocks are given as two lines. The First line just remembers the start; the Last line
    // fills the range, both ends included, with its own category.
    if (f[1].ends_with(", First>")) range_first = cp;
    else if (f[1].ends_with(", Last>")) for (char32_t c = range_first; c <= cp; ++c) alnum[c] = yes;
    else alnum[cp] = yes;
  }
  // Encodes one code point as UTF-8. U+00E9 takes the two-byte branch: 0xC0 | 3 is 0xC3 and 0x80 |
  // 0x29 is 0xA9. The caller keeps surrogates out, as the three-byte branch would encode them.
  auto utf8 = [](char32_t c) {
    std::string out;
    if (c < 0x80) out += static_cast<char>(c);
    else if (c < 0x800) out += {static_cast<char>(0xC0 | (c >> 6)), static_cast<char>(0x80 | (c & 0x3F))};
    else if (c < 0x10000)
      out += {static_cast<char>(0xE0 | (c >> 12)), static_cast<char>(0x80 | ((c >> 6) & 0x3F)), static_cast<char>(0x80 | (c & 0x3F))};
    else
      out += {static_cast<char>(0xF0 | (c >> 18)), static_cast<char>(0x80 | ((c >> 12) & 0x3F)),
              static_cast<char>(0x80 | ((c >> 6) & 0x3F)), static_cast<char>(0x80 | (c & 0x3F))};
    return out;
  };
  int wrong = 0;
  // ASCII is left out because the rule also permits '-', '/', ':' and '_', which the table marks
  // as refused. Ten mismatches end the loop, so a large disagreement does not flood the log.
  for (char32_t c = 0x80; c < 0x110000 && wrong < 10; ++c) {
    if (c >= 0xD800 && c <= 0xDFFF) continue;  // not encodable
    if (events::check_event_name(utf8(c)).ok() != alnum[c]) {
      ADD_FAILURE() << "U+" << std::hex << static_cast<std::uint32_t>(c) << (alnum[c] ? " refused" : " accepted");
      ++wrong;
    }
  }
  // Letters the old block table refused, non-letters it let through.
  for (const char* letter : {"\u00B5", "\u01C5", "\u2C00", "\U0001D400"}) EXPECT_TRUE(events::check_event_name(letter)) << letter;
  // One refused character refuses the whole name: U+2E80 is a symbol, and the letter x after it
  // does not help. The others are two combining marks and a no-break space.
  for (const char* other : {"\u0301", "\u0E31", "\u2E80x", "\u00A0"}) EXPECT_FALSE(events::check_event_name(other)) << other;
}

// Any on either side matches. AnyLabel compares labels across kinds, and WebviewWindow matches a
// Window or Webview of its label, but Window and Webview do not match each other even with the
// same label.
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
  // Posts a listen call and returns the listener id from the answer. The argument named label
  // fills the target's kind, so "App" sends {"kind": "App"}. A wrong number of scripts gives null,
  // and an answer that is not a success comes back as text, so a check for a number fails.
  JsonValue listen(const std::string& event, bridge::CallbackId handler, const std::string& label = "Any") {
    auto message = h.posted_call("plugin:event|listen", {{"event", event}, {"target", {{"kind", label}}}, {"handler", handler}});
    auto scripts = h.post(message);
    last_scripts = scripts;
    // The listener's page entry first, then the answer.
    if (scripts.size() != 2) return nullptr;
    const std::string prefix = "window.__harborBridge.runCallback(11, ";
    if (!scripts[1].starts_with(prefix)) return scripts[1];
    // Callback 11 is the success one and 22 the error one. Without the prefix and the closing
    // parenthesis, "window.__harborBridge.runCallback(11, 5)" leaves "5", which parses to the id.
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
  // The single script carries both ids in order of registration, so a web view gets one script for
  // an emit, not one per listener.
  EXPECT_NE(scripts[0].find("dispatch({event: 'ping', payload: {\"n\":1}}, [" + first.dump() + "," + second.dump() + "])"),
            std::string::npos)
      << scripts[0];
}

TEST_F(EventsTest, AListenWhosePageScriptFailsIsRefusedAndNotKept) {
  // This is what the page is made to report for the registration script. The answer then goes to
  // the error callback and the table holds no listener, so a later emit cannot name an id that the
  // page never stored.
  h.view().checked_outcome = "TypeError: the page froze the listener table";
  auto scripts = h.post(h.posted_call("plugin:event|listen", {{"event", "ping"}, {"target", {{"kind", "Any"}}}, {"handler", 1}}));
  ASSERT_EQ(scripts.size(), 2u);
  EXPECT_EQ(scripts[1], "window.__harborBridge.runCallback(22, \"the page could not register the listener: TypeError: the page froze the listener table\")");
  EXPECT_FALSE(events::listener_table(*h.handle).has_listener("main", "ping"));
}

TEST_F(EventsTest, PayloadsWithAProtoMemberAreParsedNotWrittenAsLiterals) {
  ASSERT_TRUE(listen_now(*h.handle, "main", "ping", 1));
  h.view().clear_scripts();
  // In a JavaScript object literal a __proto__ member sets the prototype instead of making a
  // property. JSON.parse makes an ordinary own property, so such a payload is sent as text to
  // parse.
  ASSERT_TRUE(events::emit_event(*h.handle, "ping", JsonValue::parse(R"({"__proto__": {"polluted": true}})")));
  ASSERT_TRUE(events::emit_event(*h.handle, "ping", JsonValue{{"plain", 1}}));
  h.drain();
  auto scripts = h.view().scripts();
  ASSERT_EQ(scripts.size(), 2u);
  EXPECT_NE(scripts[0].find(R"(payload: JSON.parse('{"__proto__":{"polluted":true}}'))"), std::string::npos) << scripts[0];
  EXPECT_NE(scripts[1].find(R"(payload: {"plain":1})"), std::string::npos) << scripts[1];
}

TEST_F(EventsTest, IllegalNamesAreRefusedAndNothingIsSent) {
  auto scripts = h.post(h.posted_call("plugin:event|listen", {{"event", "bad name"}, {"target", {{"kind", "Any"}}}, {"handler", 1}}));
  // The one script is the answer itself, so the name was refused before any registration ran in
  // the page.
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
  auto other = listen_now(*h.handle, "other", "ping", 2);
  ASSERT_TRUE(other);
  EXPECT_GT(*other, in_main.get<std::uint32_t>());  // one counter for all web views
  h.drain();

  h.view().clear_scripts();
  h.view("other").clear_scripts();
  // No open window is labelled x, yet a listener for Any hears the event whatever the label. The
  // call has no payload, so the page is given null.
  auto sent = h.post(h.posted_call("plugin:event|emit_to", {{"target", {{"kind", "Window"}, {"label", "x"}}}, {"event", "ping"}}));
  // The main page's App listener does not hear a window target; the other page's Any does.
  EXPECT_EQ(sent.size(), 1u) << ::testing::PrintToString(sent);  // only the answer
  auto other_scripts = h.view("other").scripts();
  ASSERT_EQ(other_scripts.size(), 1u);
  EXPECT_NE(other_scripts[0].find("payload: null}, [" + std::to_string(*other) + "]"), std::string::npos);
}

TEST_F(EventsTest, AListeningPageCancelsTheClose) {
  // The number picks the window by opening order: 0 is main, and 1 is the second window in the
  // next test.
  h.backend->request_close(0);
  h.drain();
  EXPECT_EQ(h.app->get_window("main"), nullptr);  // nobody listened: closed

  // The first harness has lost its window, so a second one is used. Having a listener for the
  // event is enough to keep this window open.
  Harness listening;
  listening.open_window();
  ASSERT_TRUE(listen_now(*listening.handle, "main", std::string(events::kCloseRequestedEvent), 5));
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
  ASSERT_TRUE(listen_now(*h.handle, "other", "ping", 1));
  ASSERT_TRUE(listen_now(*h.handle, "main", std::string(events::kDestroyedEvent), 2));
  // This data waits for the other page and is not fetched, so its removal on close can be seen.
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
