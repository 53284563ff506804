// Posted texts as the page's transport writes them are read without a document of the whole
// text; the result must be the one the whole reading gives, and any other text must take
// the whole reading.
#include <gtest/gtest.h>

#include <string>

#include "harbor/bridge/request.h"
#include "harbor/shared/json.h"

namespace {

using harbor::JsonValue;
namespace bridge = harbor::bridge;

constexpr char kPage[] = "http://harbor.localhost/app";

std::string plain_text(const std::string& cmd, const std::string& ids, bool blocked, const std::string& payload,
                       const std::string& key = "key-1") {
  return R"({"cmd":")" + cmd + R"(",)" + ids +
         R"(,"options":{"headers":{"Content-Type":"application/json"},"customProtocolIpcBlocked":)" +
         (blocked ? "true" : "false") + R"(},"payload":)" + payload + R"(,"__harborKey":")" + key + R"("})";
}

// The same message written with its members in another order, which only the whole
// reading takes.
bridge::PostedCall read_whole(const std::string& text) {
  const std::string reordered = JsonValue::parse(text).dump();
  EXPECT_FALSE(bridge::read_plain_posted_call(reordered)) << reordered;
  auto call = bridge::decode_posted_message({reordered, kPage});
  EXPECT_TRUE(call) << call.error().message;
  return std::move(call).value();
}

TEST(PostedDecodeTest, ThePagesOwnFormGivesWhatTheWholeReadingGives) {
  const std::string ids = R"("callback":0,"error":4294967295)";
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"plugin:bench|noop", "{}"},
      {"plugin:window|set_title", R"({"label":"main","value":"a \"quoted\" title ✓","list":[1,2.5,-3,{"x":null}]})"},
      {"greet", R"("a string payload")"},
      {"greet", "[1,2,3]"},
      {"greet", "null"},
      // The key member inside the payload is the payload's, not the message's.
      {"greet", R"({"k":1,"__harborKey":"not-the-key"})"},
      {"greet", R"([",\"__harborKey\":\"x"])"},
  };
  for (bool blocked : {false, true}) {
    for (const auto& [cmd, payload] : cases) {
      const std::string text = plain_text(cmd, ids, blocked, payload);
      SCOPED_TRACE(text);
      ASSERT_TRUE(bridge::read_plain_posted_call(text));
      auto fast = bridge::decode_posted_message({text, kPage});
      ASSERT_TRUE(fast) << fast.error().message;
      const bridge::PostedCall whole = read_whole(text);
      EXPECT_EQ(fast->request.command_key, whole.request.command_key);
      EXPECT_EQ(fast->request.callback, whole.request.callback);
      EXPECT_EQ(fast->request.error, whole.request.error);
      EXPECT_EQ(fast->request.call_key, whole.request.call_key);
      EXPECT_EQ(fast->request.call_key, "key-1");
      EXPECT_EQ(fast->request.headers, whole.request.headers);
      EXPECT_EQ(fast->request.body, whole.request.body);
      EXPECT_EQ(fast->request.page_url.href(), whole.request.page_url.href());
      EXPECT_EQ(fast->custom_protocol_blocked, blocked);
      EXPECT_EQ(whole.custom_protocol_blocked, blocked);
    }
  }
}

TEST(PostedDecodeTest, AnyOtherTextTakesTheWholeReading) {
  const std::string ids = R"("callback":1,"error":2)";
  const std::vector<std::string> texts = {
      plain_text(R"(plugin:a\u0062)", ids, false, "{}"),  // an escape in the command
      plain_text("plugin:\xC3\xA9", ids, false, "{}"),     // a command beyond ASCII
      plain_text("greet", R"("callback":01,"error":2)", false, "{}"),
      plain_text("greet", R"("callback":4294967296,"error":2)", false, "{}"),
      plain_text("greet", R"("callback":1.0,"error":2)", false, "{}"),
      plain_text("greet", R"("callback": 1,"error":2)", false, "{}"),
      plain_text("greet", ids, false, "{}", R"(k\"ey)"),
      plain_text("greet", ids, false, "{}", "k\xC3\xA9y"),
      plain_text("greet", ids, false, "{}") + " ",
      // The JSON reader stops at a NUL byte as at the end of its input.
      plain_text("greet", ids, false, std::string("1\0:[2]}", 7)),
      R"({"cmd":"greet","callback":1,"error":2,"options":{"headers":{"Content-Type":"application/octet-stream"},"customProtocolIpcBlocked":false},"payload":[1],"__harborKey":"k"})",
      R"({"cmd":"greet","callback":1,"error":2,"options":{"headers":{"Content-Type":"application/json","X":"y"},"customProtocolIpcBlocked":false},"payload":{},"__harborKey":"k"})",
      R"({"cmd":"greet","callback":1,"error":2,"options":{"headers":{"Content-Type":"application/json"},"customProtocolIpcBlocked":false},"payload":{}})",
      // The text's closing quote is the key member's opening one.
      R"({"cmd":"greet","callback":1,"error":2,"options":{"headers":{"Content-Type":"application/json"},"customProtocolIpcBlocked":false},"payload":,"__harborKey":"})",
  };
  for (const auto& text : texts) EXPECT_FALSE(bridge::read_plain_posted_call(text)) << text;

  // A payload that does not parse keeps the whole reading's error, which places the fault
  // in the whole text.
  const std::string broken = plain_text("greet", ids, false, R"({"a":})");
  EXPECT_FALSE(bridge::read_plain_posted_call(broken));
  auto call = bridge::decode_posted_message({broken, kPage});
  ASSERT_FALSE(call);
  EXPECT_NE(call.error().message.find("column 145"), std::string::npos) << call.error().message;
}

}  // namespace
