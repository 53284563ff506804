// What a hostile page can send: nesting, numbers out of range, sizes, wrong keys, handlers
// that never answer, media types, raw payloads on both transports, and pages that leave.
#include <gtest/gtest.h>

#include "harbor/bridge/json_decode.h"
#include "harbor/bridge/request.h"
#include "unit/bridge/probe.h"

namespace bridge_test {
namespace {

// The depth counts brackets alone: nested(3) is "[[[0]]]", three levels, and the scalar inside
// adds none. That lets a text of exactly kMaxNestingDepth decode while one more bracket fails.
std::string nested(std::size_t depth, const std::string& inner = "0") {
  return std::string(depth, '[') + inner + std::string(depth, ']');
}

std::vector<std::uint8_t> bytes_of(const std::string& text) { return {text.begin(), text.end()}; }

// The depth rows sit on both sides of the limit. The row of 100000 opening brackets has no closing
// ones, so the depth error must come before the parse error its end would give. The row with an
// object around 200 arrays checks that the limit also holds below an object member.
TEST(DecodeJson, EveryFailureIsAnErrorText) {
  struct Case {
    std::string text;
    std::string error_part;  // empty: decodes
  };
  const Case cases[] = {
      {nested(bridge::kMaxNestingDepth), ""},
      {nested(bridge::kMaxNestingDepth + 1), "nested deeper than 128 levels"},
      {nested(100000), "nested deeper than 128 levels"},
      {std::string(100000, '['), "nested deeper than 128 levels"},
      {"{\"a\":" + nested(200) + "}", "nested deeper than 128 levels"},
      {"1e400", "number overflow"},
      {"[-1e400]", "number overflow"},
      {"{\"n\": 1e309}", "number overflow"},
      {"[1, 2", "parse error"},
      {"\"\xFF\"", "parse error"},
      {"", "parse error"},
      {"18446744073709551616", ""},  // past u64: a float, not an error
  };
  for (const Case& c : cases) {
    auto value = bridge::decode_json(c.text, bridge::kMaxNestingDepth);
    if (c.error_part.empty()) {
      // Some texts are 100000 characters long, so failure output shows the first 40. error() is
      // read just when there is no value.
      EXPECT_TRUE(value.ok()) << c.text.substr(0, 40) << ": " << (value ? "" : value.error().message);
    } else {
      // ASSERT rather than EXPECT: the next line reads error(), which needs a failed result.
      ASSERT_FALSE(value.ok()) << c.text.substr(0, 40);
      EXPECT_NE(value.error().message.find(c.error_part), std::string::npos) << value.error().message;
    }
  }
}

// Large texts are read twice (array sizes first): the value is the same as the library's.
TEST(DecodeJson, LargeTextsGiveTheSameValue) {
  // The elements mix integers, floats, an escaped quote, null, a nested empty array and an empty
  // object, so a reading that miscounts one kind of value shows up in the comparison below.
  JsonValue expected = JsonValue::array();
  for (int i = 0; i < 40000; ++i)
    expected.push_back({{"i", i}, {"f", i * 0.5}, {"s", "x\"y"}, {"a", JsonValue::array({i, nullptr, true, JsonValue::array()})}, {"o", JsonValue::object()}});
  const std::string text = expected.dump();
  // Guards the premise. An element takes over 50 bytes, so 40000 of them make more than 2 million,
  // well past the 1048576 asserted; if the elements are made smaller, the test stops here instead
  // of passing on a short text.
  ASSERT_GT(text.size(), std::size_t{1} << 20);
  auto value = bridge::decode_json(text, bridge::kMaxNestingDepth);
  ASSERT_TRUE(value.ok()) << value.error().message;
  EXPECT_EQ(*value, expected);
  EXPECT_EQ(value->at(7).at("a").get_ref<const JsonValue::array_t&>().capacity(), 4u);  // sized, not grown
  // The fault stands after the whole good text, here and in the overflow case below, so the checks
  // must still work at the far end of a large input. The message is compared in full, unlike the
  // parts matched in the table above.
  auto deep = bridge::decode_json("[" + text + "," + nested(200) + "]", bridge::kMaxNestingDepth);
  ASSERT_FALSE(deep.ok());
  EXPECT_EQ(deep.error().message, "JSON nested deeper than 128 levels");
  auto overflow = bridge::decode_json("[" + text + ",1e400]", bridge::kMaxNestingDepth);
  ASSERT_FALSE(overflow.ok());
  EXPECT_NE(overflow.error().message.find("number overflow"), std::string::npos);
}

// Tests reach the same modules by two ways: protocol() and h.call send a scheme request and get a
// response back, while h.post hands a message to the view and returns the scripts run in answer.
// Comparing the two shows that a refusal or a value means the same on both transports.
class HostileInput : public ::testing::Test {
 protected:
  void SetUp() override {
    h.open_window();
    add_probe(h);
    // Returning true says the command was found, as in probe_handler, where false leads to a "not
    // found" answer. With no resolve or reject, the one thing left to end the call is the release
    // of its resolver.
    h.state().register_module("silent", [this](bridge::Invoke& invoke) {
      ++silent_runs;
      (void)invoke;  // lets go of its resolver without answering
      return true;
    });
    // The gate's set holds full command keys, so the module's command is entered by its own key,
    // as add_probe does for the probe.
    h.gate->granted.insert("plugin:silent|drop");
  }
  // Sends to echo, which resolves with the body it was given, so the outcome depends on how the
  // body and its media type are decoded and not on the command.
  std::optional<platform::SchemeResponse> protocol(const std::string& body, std::optional<std::string> key = std::nullopt,
                                                   const std::string& type = "application/json") {
    Harness::Call call{"plugin:probe|echo", bytes_of(body), type};
    call.call_key = std::move(key);
    return h.send(h.protocol_request(call));
  }
  Harness h;
  int silent_runs = 0;
};

TEST_F(HostileInput, DeepAndOutOfRangeBodiesAreDecodingErrorsOnBothTransports) {
  for (const std::string& body : {nested(100000), std::string("1e400"), std::string("{\"a\":[1e400]}")}) {
    auto answer = protocol(body);
    ASSERT_TRUE(answer);
    // Status 500 with plain text marks a request that failed to decode. A command that ran and
    // failed answers 200 with the outcome header set to "error".
    EXPECT_EQ(answer->status, 500);
    EXPECT_EQ(*header(*answer, "Content-Type"), "text/plain");

    // The posted text: the whole message, with the payload inside.
    std::string message = h.posted_call("plugin:probe|echo").dump();
    // The body is put in as text because a value such as 1e400 cannot be held in a JsonValue to be
    // dumped. The 12 is the length of "payload":{} with its quotes, so the default payload is
    // replaced and the rest of the message stays as it was.
    message.replace(message.find("\"payload\":{}"), 12, "\"payload\":" + body);
    // Earlier scripts are cleared and the queue is drained before reading, so the count of one
    // below belongs to this message.
    h.view().clear_scripts();
    h.view().post_message(message, std::string(kLocalOrigin) + "/");
    h.drain();
    auto scripts = h.view().scripts();
    ASSERT_EQ(scripts.size(), 1u);
    // The callback ids are part of the text that could not be decoded, so there is no callback to
    // run and the error goes to the page's console.
    EXPECT_TRUE(scripts[0].starts_with("console.error(")) << scripts[0];
  }
  // The deepest payload the protocol takes, the posted transport takes too.
  const JsonValue deepest = JsonValue::parse(nested(bridge::kMaxNestingDepth));
  auto answer = protocol(deepest.dump());
  ASSERT_TRUE(answer);
  EXPECT_EQ(*header(*answer, bridge::kOutcomeHeader), "ok");
  // Inside the message object the payload starts one level down: 128 nested arrays make 129 levels
  // in the posted text. A limit applied to the whole text without allowing for that would refuse
  // here what the protocol takes.
  auto scripts = h.post(h.posted_call("plugin:probe|echo", deepest, true));
  ASSERT_EQ(scripts.size(), 1u);
  EXPECT_TRUE(scripts[0].starts_with("window.__harborBridge.runCallback(11, [[[")) << scripts[0].substr(0, 60);
}

TEST_F(HostileInput, AWrongKeyIsHeldUnansweredBeforeTheBodyIsReadUntilThePageIsGone) {
  int released = 0;
  auto counted = [&](platform::SchemeRequest request) {
    // The deleter counts the moment the last copy of the response callback is destroyed. The local
    // copy ends when counted returns, so from then on `released` tells whether the bridge still
    // holds the callback or has let it go.
    std::shared_ptr<int> watch(new int(0), [&](int* p) {
      ++released;
      delete p;
    });
    bool answered = false;
    h.view().scheme_request("ipc", std::move(request), [watch, &answered](platform::SchemeResponse) { answered = true; });
    h.drain();
    return answered;
  };
  // A body that would fail to decode, and one over the size limit: neither is looked at.
  Harness::Call bad{"plugin:probe|echo", bytes_of(nested(100000))};
  bad.call_key = "wrong-key-0000000000";
  EXPECT_FALSE(counted(h.protocol_request(bad)));
  // One byte past the limit. With the right key the same body is answered 413 in the next test;
  // with a wrong one there must be no answer, which shows that the key is checked before the size.
  Harness::Call big{"plugin:probe|echo", std::vector<std::uint8_t>(bridge::kMaxRequestSize + 1, ' ')};
  big.call_key = "wrong-key-0000000000";
  EXPECT_FALSE(counted(h.protocol_request(big)));
  EXPECT_EQ(released, 0);  // held, not dropped: a dropped request would fail the page's fetch

  // Leaving the page is what ends the held requests: both callbacks are destroyed unanswered, and
  // the count goes from 0 to 2.
  h.view().navigate("https://other.test/");
  EXPECT_EQ(released, 2);
}

// The limit is 64 * 1024 * 1024 = 67108864 bytes, and both inputs are one byte longer. They
// consist of blanks, so getting the size text rather than a parser's text shows that the length is
// tested before decoding.
TEST_F(HostileInput, OversizedBodiesAndMessagesAreRefusedClearly) {
  Harness::Call big{"plugin:probe|echo", std::vector<std::uint8_t>(bridge::kMaxRequestSize + 1, ' ')};
  auto answer = h.send(h.protocol_request(big));
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->status, 413);
  EXPECT_EQ(text_of(answer->body), "request body larger than the maximum of 67108864 bytes");

  h.view().clear_scripts();
  // A posted message has no response to carry a status, so the refusal appears as a console
  // script.
  h.view().post_message(std::string(bridge::kMaxRequestSize + 1, ' '), std::string(kLocalOrigin) + "/");
  h.drain();
  EXPECT_EQ(h.view().scripts(), std::vector<std::string>{"console.error(\"posted message larger than the maximum of 67108864 bytes\")"});
}

TEST_F(HostileInput, AHandlerThatLetsGoStillAnswersOnceAndRunsOnce) {
  auto answer = h.call("plugin:silent|drop");
  ASSERT_TRUE(answer);
  EXPECT_EQ(*header(*answer, bridge::kOutcomeHeader), "error");
  // The body is a JSON string, hence the quotes that belong to it.
  EXPECT_EQ(text_of(answer->body), "\"command plugin:silent|drop ended without an answer\"");
  auto scripts = h.post(h.posted_call("plugin:silent|drop"));
  // Posted calls from the harness use 11 as the success id and 22 as the error id, so the dropped
  // call must run 22.
  EXPECT_EQ(scripts, std::vector<std::string>{"window.__harborBridge.runCallback(22, \"command plugin:silent|drop ended without an answer\")"});
  // One run for each transport. A higher count would mean that an unanswered call was tried again.
  EXPECT_EQ(silent_runs, 2);
}

TEST_F(HostileInput, MediaTypeParametersAreChecked) {
  // In the quoted row the value is x;y"z: neither the semicolon nor the escaped quote ends the
  // parameter. A trailing semicolon and a blank before one are accepted, but a parameter needs a
  // name, an equals sign and a value, and a quote must be closed.
  const std::pair<const char*, bool> cases[] = {
      {"application/json", true},
      {"application/json;charset=utf-8", true},
      {"application/json ; charset=\"utf-8\"", true},
      {"application/json; a=\"x;y\\\"z\"; b=c", true},
      {"application/json;", true},
      {"application/json; charset", false},
      {"application/json; charset=", false},
      {"application/json; =utf-8", false},
      {"application/json; charset=utf 8", false},
      {"application/json; charset=\"utf-8", false},
      {"application/json; charset=a\"b", false},
      {"application/json x", false},
      {"application /json", false},
  };
  for (const auto& [type, valid] : cases) {
    auto answer = protocol("{}", std::nullopt, type);
    ASSERT_TRUE(answer) << type;
    if (valid) EXPECT_EQ(*header(*answer, bridge::kOutcomeHeader), "ok") << type;
    else EXPECT_EQ(text_of(answer->body), "unknown content type") << type;
  }
}

TEST_F(HostileInput, RawPayloadsReachTheHandlerAsBytesOnBothTransports) {
  auto raw = h.send(h.protocol_request({"plugin:probe|echo", {1, 2, 255}, "application/octet-stream"}));
  ASSERT_TRUE(raw);
  EXPECT_EQ(*header(*raw, "Content-Type"), "application/octet-stream");

  JsonValue message = h.posted_call("plugin:probe|echo", JsonValue::array({1, 2, 255}), true);
  // This header is what turns the array payload into bytes. The message keeps it through the later
  // changes, so the last case, with 256, is still read as bytes.
  message["options"]["headers"]["content-type"] = "application/octet-stream";
  auto scripts = h.post(message);
  ASSERT_EQ(scripts.size(), 1u);
  // Bytes answered without the channel route: a JSON array of numbers, as raw bytes are.
  EXPECT_EQ(scripts[0], "window.__harborBridge.runCallback(11, [1,2,255])");
  // With the channel route usable, bytes go as an ArrayBuffer.
  message["options"]["customProtocolIpcBlocked"] = false;
  scripts = h.post(message);
  ASSERT_EQ(scripts.size(), 1u);
  EXPECT_EQ(scripts[0], "window.__harborBridge.runCallback(11, new Uint8Array([1,2,255]).buffer)");
  // Without the raw content type the array is JSON, as an array inside a JSON body is.
  scripts = h.post(h.posted_call("plugin:probe|echo", JsonValue::array({1, 2, 255})));
  ASSERT_EQ(scripts.size(), 1u);
  EXPECT_EQ(scripts[0], "window.__harborBridge.runCallback(11, [1,2,255])");

  message["payload"] = JsonValue::array({1, 256});
  // 256 does not fit in a byte. The message is refused as a whole and reported in the console, so
  // the handler does not get a shortened or wrapped value.
  scripts = h.post(message);
  ASSERT_EQ(scripts.size(), 1u);
  EXPECT_EQ(scripts[0], "console.error(\"invalid type for `payload`: expected a sequence of bytes\")");
}

// In a script, an object literal with a "__proto__" member sets the object's prototype, while
// JSON.parse makes it an ordinary own member. Answers holding that name must therefore take the
// JSON.parse form even when they are far below the size at which it is otherwise used.
TEST_F(HostileInput, ProtoMembersOfSmallAnswersStayOwnMembers) {
  const JsonValue payload = JsonValue::parse(R"({"__proto__": {"admin": true}, "x": 1})");
  auto scripts = h.post(h.posted_call("plugin:probe|echo", payload, true));
  ASSERT_EQ(scripts.size(), 1u);
  EXPECT_EQ(scripts[0], R"(window.__harborBridge.runCallback(11, JSON.parse('{"__proto__":{"admin":true},"x":1}')))");
  scripts = h.post(h.posted_call("plugin:probe|echo", payload, false));
  ASSERT_EQ(scripts.size(), 1u);
  EXPECT_EQ(scripts[0], R"(window.__harborBridge.runCallback(11, JSON.parse('{"__proto__":{"admin":true},"x":1}')))");
  // Here the name is a value and not a member, and the wrapped form is still expected. The last
  // case, without the name, stays a plain literal.
  scripts = h.post(h.posted_call("plugin:probe|echo", JsonValue{{"x", "__proto__"}}, true));
  EXPECT_EQ(scripts[0], R"(window.__harborBridge.runCallback(11, JSON.parse('{"x":"__proto__"}')))");
  scripts = h.post(h.posted_call("plugin:probe|echo", JsonValue{{"x", 1}}, true));
  EXPECT_EQ(scripts[0], R"(window.__harborBridge.runCallback(11, {"x":1}))");
}

TEST_F(HostileInput, ANavigationDropsTheViewsChannelData) {
  h.state().channel_data().push("main", bridge::BridgeBody(JsonValue("left behind")));
  h.state().channel_data().push("main", bridge::BridgeBody(bridge::Bytes(2000, 1)));
  // Checks that both entries, one JSON and one raw, are really stored, so that the zero after the
  // navigation means they were removed.
  ASSERT_EQ(h.state().channel_data().size("main"), 2u);
  h.view().navigate("https://another-origin.test/");
  EXPECT_EQ(h.state().channel_data().size("main"), 0u);
  // The call gives no data id, so it fails through the error callback and hands out no entry.
  auto fetched = h.post(h.posted_call("plugin:__harbor-channel-store|fetch", nullptr));
  ASSERT_EQ(fetched.size(), 1u);
  EXPECT_EQ(fetched[0], "window.__harborBridge.runCallback(22, \"missing channel id header\")");
}

TEST_F(HostileInput, AValueThatCannotBeWrittenFailsTheCallAndTakesNoChannelIndex) {
  const JsonValue unwritable("\xFF\xFE");  // not UTF-8
  h.state().register_module("bad", [&](bridge::Invoke& invoke) {
    // The bad string sits inside an array, so the fault appears while the value around it is being
    // written. The call must then end in its error callback, 22, with the serialiser's text.
    invoke.resolve(JsonValue::array({unwritable}));
    return true;
  });
  h.gate->granted.insert("plugin:bad|answer");
  auto scripts = h.post(h.posted_call("plugin:bad|answer"));
  ASSERT_EQ(scripts.size(), 1u);
  EXPECT_TRUE(scripts[0].starts_with("window.__harborBridge.runCallback(22, \"[json.exception.type_error.316]")) << scripts[0];

  bridge::PageChannel channel(*h.handle, "main", 7);
  h.view().clear_scripts();
  // The failed send must not use up an index: the next message carries index 0. Otherwise the page
  // would see the numbering start at 1, with a message missing.
  EXPECT_FALSE(channel.send(unwritable));
  ASSERT_TRUE(channel.send(JsonValue("ok")));
  h.drain();
  EXPECT_EQ(h.view().scripts(), std::vector<std::string>{"window.__harborBridge.runCallback(7, {message: \"ok\", index: 0})"});
}

}  // namespace
}  // namespace bridge_test
