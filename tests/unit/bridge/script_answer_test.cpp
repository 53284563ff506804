// The posted-message transport and its script answers: inline sizes, the channel route,
// the JSON.parse form, page channels.
#include <gtest/gtest.h>

#include "harbor/bridge/answer.h"
#include "unit/bridge/probe.h"

namespace bridge_test {
namespace {

// The callback id follows this prefix directly. In the scripts below, 11 is the success id of a
// posted call and 22 its error id.
const std::string kRun = "window.__harborBridge.runCallback(";

// A posted call has no response, so its answer is a script run in the page. The tests compare that
// script's text and, where the value may be left for a later fetch, the number of entries stored
// for the "main" view.
class ScriptAnswerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    h.open_window();
    add_probe(h);
  }
  // Uses EXPECT because ASSERT cannot be used in a function that returns a value. With no script
  // it gives back an empty string, so front() is not called on an empty vector.
  std::string only_script(const JsonValue& message) {
    auto scripts = h.post(message);
    EXPECT_EQ(scripts.size(), 1u);
    return scripts.empty() ? std::string() : scripts.front();
  }
  // Looks for the part that the fetch scripts have in common. It stops just before the data id, so
  // it matches whichever entry is to be fetched.
  bool is_fetch(const std::string& script) {
    return script.find(".invoke('plugin:__harbor-channel-store|fetch', null, {headers: {'Harbor-Data-Id': '") !=
           std::string::npos;
  }
  Harness h;
};

TEST_F(ScriptAnswerTest, SuccessAndFailureScripts) {
  EXPECT_EQ(only_script(h.posted_call("plugin:probe|echo", "hi")), kRun + "11, \"hi\")");
  EXPECT_EQ(only_script(h.posted_call("plugin:probe|unknown")), kRun + "22, \"Command unknown not found\")");
  // A small object goes through the inline channel form.
  EXPECT_EQ(only_script(h.posted_call("plugin:probe|echo", JsonValue{{"a", 1}})), kRun + "11, {\"a\":1})");
}

TEST_F(ScriptAnswerTest, MalformedTextIsReportedInThePageConsoleOnly) {
  h.view().clear_scripts();
  h.view().post_message("{not json", std::string(kLocalOrigin) + "/");
  h.drain();
  auto scripts = h.view().scripts();
  ASSERT_EQ(scripts.size(), 1u);
  EXPECT_TRUE(scripts[0].starts_with("console.error(\"[json.exception.parse_error")) << scripts[0];

  auto missing = h.posted_call("plugin:probe|echo");
  missing.erase("callback");
  // The message still names an error id, but without the callback field it does not decode, so
  // nothing is sent to that id.
  EXPECT_EQ(only_script(missing), "console.error(\"missing field `callback`\")");
}

TEST_F(ScriptAnswerTest, JsonSwitchesToTheFetchRouteAt8192Bytes) {
  // json_of_size counts the whole JSON text, with 4 bytes for the brackets and quotes: 8191 means
  // 8187 times x. That is the last size sent inline, and nothing is stored for it.
  const std::string inline_script = only_script(h.posted_call("plugin:probe|json_of_size", JsonValue{{"size", 8191}}));
  EXPECT_TRUE(inline_script.starts_with(kRun + "11, [\"xxx")) << inline_script.substr(0, 80);
  EXPECT_EQ(h.state().channel_data().size("main"), 0u);

  const std::string fetched = only_script(h.posted_call("plugin:probe|json_of_size", JsonValue{{"size", 8192}}));
  EXPECT_TRUE(is_fetch(fetched)) << fetched;
  EXPECT_NE(fetched.find("runCallback(11, value)"), std::string::npos) << fetched;
  EXPECT_EQ(h.state().channel_data().size("main"), 1u);

  // The page then fetches it by the protocol and gets the JSON text back.
  Harness::Call call{std::string(bridge::kChannelFetchKey), {'n', 'u', 'l', 'l'}};
  // The first entry pushed for a view gets id 0, so this request asks for the answer stored just
  // above.
  call.extra = {{std::string(bridge::kChannelDataHeader), "0"}};
  auto answer = h.send(h.protocol_request(call));
  EXPECT_EQ(answer->body.size(), 8192u);
  // Taking an entry removes it, so a stored answer can be fetched one time.
  EXPECT_EQ(h.state().channel_data().size("main"), 0u);
}

TEST_F(ScriptAnswerTest, EmptyObjectAndNullPayloadsComeBackAsThemselves) {
  // A payload of {} reaches the handler as an empty object, a null result is written as null.
  EXPECT_EQ(only_script(h.posted_call("plugin:probe|echo")), kRun + "11, {})");
  EXPECT_EQ(only_script(h.posted_call("plugin:probe|echo", JsonValue(nullptr))), kRun + "11, null)");
  EXPECT_EQ(only_script(h.posted_call("plugin:probe|echo", JsonValue::array({nullptr}))), kRun + "11, [null])");
}

// Raw bytes switch much earlier than JSON: 1023 are still written inline and 1024 are stored for a
// fetch.
TEST_F(ScriptAnswerTest, RawSwitchesAt1024Bytes) {
  const std::string small = only_script(h.posted_call("plugin:probe|raw_of_size", JsonValue{{"size", 1023}}));
  EXPECT_TRUE(small.starts_with(kRun + "11, new Uint8Array([7,7,")) << small.substr(0, 80);
  EXPECT_TRUE(small.ends_with("7]).buffer)"));
  const std::string large = only_script(h.posted_call("plugin:probe|raw_of_size", JsonValue{{"size", 1024}}));
  EXPECT_TRUE(is_fetch(large));
}

// Both sizes are past their switching points, 1024 and 8192, but the page has said that it cannot
// use the protocol, so a fetch would not reach it. Bytes are then written as a plain array of
// numbers.
TEST_F(ScriptAnswerTest, BlockedProtocolAnswersNeverUseTheChannelRoute) {
  const std::string raw = only_script(h.posted_call("plugin:probe|raw_of_size", JsonValue{{"size", 2000}}, true));
  EXPECT_TRUE(raw.starts_with(kRun + "11, [7,7,")) << raw.substr(0, 60);
  const std::string json = only_script(h.posted_call("plugin:probe|json_of_size", JsonValue{{"size", 9000}}, true));
  EXPECT_TRUE(json.starts_with(kRun + "11, [\"xx"));
  // Past 10240 bytes an array is wrapped in JSON.parse.
  const std::string big = only_script(h.posted_call("plugin:probe|json_of_size", JsonValue{{"size", 10241}}, true));
  EXPECT_TRUE(big.starts_with(kRun + "11, JSON.parse('[\"xx")) << big.substr(0, 60);
  EXPECT_EQ(h.state().channel_data().size("main"), 0u);
}

TEST(FormatCallbackScript, JsonParseFormAndItsEscaping) {
  // 10236 times x plus two brackets and two quotes is exactly 10240 bytes, the largest array still
  // written as a literal.
  JsonValue exact = JsonValue::array({std::string(10240 - 4, 'x')});
  EXPECT_EQ(bridge::format_callback_script(5, exact, 6), kRun + "5, " + exact.dump() + ")");
  // The text is 10235 times x, one for the quote mark, two for the escaped backslash and four for
  // brackets and quotes: 10242 bytes, just over the limit.
  JsonValue over = JsonValue::array({std::string(10241 - 6, 'x') + "'\\"});
  const std::string script = bridge::format_callback_script(5, over, 6);
  EXPECT_TRUE(script.starts_with(kRun + "5, JSON.parse('[\"xx"));
  // The value's ' and the JSON text's escaped backslash (\\) gain one backslash each.
  EXPECT_TRUE(script.ends_with("x\\'\\\\\\\\\"]'))")) << script.substr(script.size() - 20);
  // A long string is not an object or array: never wrapped.
  EXPECT_EQ(bridge::format_callback_script(5, JsonValue(std::string(20000, 'y')), 6).find("JSON.parse"), std::string::npos);
  // A value that cannot be written fails the call with the serialiser's text.
  const std::string bad = bridge::format_callback_script(5, JsonValue(std::string("\xff")), 6);
  // 6 is the error id passed in, so a value that cannot be written ends in the error callback and
  // not in 5.
  EXPECT_TRUE(bad.starts_with(kRun + "6, \"[json.exception.type_error.316]")) << bad;
}

// The four scripts share one run of indices, whatever their form: inline JSON, inline bytes, a
// fetch and the end mark. The fetched message arrives later than its script, so its index is
// written into the script and the page can still put it in order.
TEST_F(ScriptAnswerTest, PageChannelIndicesAndClose) {
  bridge::PageChannel channel(*h.handle, "main", 42);
  h.view().clear_scripts();
  ASSERT_TRUE(channel.send(JsonValue("one")));
  ASSERT_TRUE(channel.send(bridge::Bytes{1, 2}));
  ASSERT_TRUE(channel.send(bridge::Bytes(1024, 0)));
  channel.close();
  h.drain();
  auto scripts = h.view().scripts();
  ASSERT_EQ(scripts.size(), 4u);
  EXPECT_EQ(scripts[0], kRun + "42, {message: \"one\", index: 0})");
  EXPECT_EQ(scripts[1], kRun + "42, {message: new Uint8Array([1,2]).buffer, index: 1})");
  EXPECT_TRUE(is_fetch(scripts[2]));
  EXPECT_NE(scripts[2].find("runCallback(42, {message: value, index: 2})"), std::string::npos) << scripts[2];
  EXPECT_EQ(scripts[3], kRun + "42, {end: true, index: 3})");
}

// The application's own tables keep channels (menu items, listeners): a channel must not keep
// the application alive, and one that outlives it fails its sends instead of touching it.
struct KeptChannel {
  // Shared with the test's own pointer, so the channel lives on after the application has
  // destroyed its table.
  std::shared_ptr<bridge::PageChannel> channel;
};

TEST(PageChannelLifetime, AChannelKeptByTheApplicationLetsItGo) {
  std::shared_ptr<bridge::PageChannel> channel;
  std::weak_ptr<harbor::Application> weak;
  {
    Harness h;
    h.open_window();
    channel = std::make_shared<bridge::PageChannel>(*h.handle, "main", 9);
    // The application now owns the channel. If the channel owned the application in turn, the two
    // would keep each other alive and the weak pointer below would not expire.
    h.app->manage(std::make_shared<KeptChannel>(KeptChannel{channel}));
    weak = h.app;
  }
  EXPECT_TRUE(weak.expired());
  auto sent = channel->send(JsonValue("late"));
  ASSERT_FALSE(sent);
  EXPECT_EQ(sent.error().message, bridge::kApplicationGone);
  channel->close();  // nothing to tell, and no crash
}

TEST(ChannelValue, ParsesOnlyTheChannelForm) {
  EXPECT_EQ(*bridge::parse_channel_value(JsonValue("__CHANNEL__:77")), 77u);
  // The number 77 and the string "77" give the same text, because the message shows a string
  // without its quotes. The last case has the right prefix, so it fails with the text about the ID
  // instead.
  EXPECT_EQ(bridge::parse_channel_value(JsonValue(77)).error().message,
            "invalid channel value `77`, expected a string in the `__CHANNEL__:ID` format");
  EXPECT_EQ(bridge::parse_channel_value(JsonValue("77")).error().message,
            "invalid channel value `77`, expected a string in the `__CHANNEL__:ID` format");
  EXPECT_EQ(bridge::parse_channel_value(JsonValue("__CHANNEL__:x")).error().message, "invalid channel ID");
}

TEST(ChannelDataQueue, IdsSkipEntriesStillStored) {
  bridge::ChannelDataQueue queue;
  EXPECT_EQ(queue.push("a", JsonValue(1)), 0u);
  EXPECT_EQ(queue.push("a", JsonValue(2)), 1u);
  EXPECT_EQ(queue.push("b", JsonValue(3)), 0u);  // per web view
  // Id 1 exists for "a" but not for "b": an entry is found by label and id together, so one view
  // cannot take another's data.
  EXPECT_FALSE(queue.take("b", 1));
  EXPECT_EQ(queue.take("a", 1)->json(), JsonValue(2));
  // The entry went with the take before, so a second take of the same id finds nothing.
  EXPECT_FALSE(queue.take("a", 1));
}

}  // namespace
}  // namespace bridge_test
