// The custom-protocol transport: method handling, decoding and its failure texts, answers.
#include <gtest/gtest.h>

#include "harbor/bridge/request.h"
#include "harbor/support/utf.h"
#include "unit/bridge/probe.h"

namespace bridge_test {
namespace {

// Most tests here take a well-formed request from the harness, change one thing in it and check
// the status, headers and body that come back. A request that does not decode gets 500 and plain
// text; a command that ran gets 200, with its outcome in a header.
class ProtocolTest : public ::testing::Test {
 protected:
  void SetUp() override {
    h.open_window();
    add_probe(h);
  }
  Harness h;
};

// The outcome header has to be exposed, since a browser hides unlisted response headers from a
// page of another origin. The ASSERTs guard the dereferences below them, but they leave just this
// helper, and the calling test goes on.
void expect_cors(const platform::SchemeResponse& r) {
  ASSERT_NE(header(r, "access-control-allow-origin"), nullptr);
  EXPECT_EQ(*header(r, "access-control-allow-origin"), "*");
  ASSERT_NE(header(r, "access-control-expose-headers"), nullptr);
  EXPECT_EQ(*header(r, "access-control-expose-headers"), bridge::kOutcomeHeader);
}

TEST_F(ProtocolTest, OptionsAndOtherMethods) {
  auto request = h.protocol_request({"plugin:probe|echo"});
  // OPTIONS is the browser's preflight for a cross-origin request with custom headers. It is
  // answered with 200 and no body, and the echo command does not show in the answer.
  request.method = "OPTIONS";
  auto options = h.send(request);
  ASSERT_TRUE(options);
  EXPECT_EQ(options->status, 200);
  EXPECT_TRUE(options->body.empty());
  ASSERT_NE(header(*options, "access-control-allow-headers"), nullptr);
  EXPECT_EQ(*header(*options, "access-control-allow-headers"), "*");
  expect_cors(*options);

  request.method = "GET";
  auto get = h.send(request);
  ASSERT_TRUE(get);
  EXPECT_EQ(get->status, 405);
  EXPECT_EQ(*header(*get, "Content-Type"), "text/plain");
  EXPECT_EQ(text_of(get->body), "only POST and OPTIONS are allowed");
  // Refusals carry the CORS headers too; without them the page's fetch would fail and its script
  // could not read the text.
  expect_cors(*get);
}

TEST_F(ProtocolTest, WebViewGoneIsAnswered500) {
  // The handler of a web view whose window no longer exists.
  std::optional<platform::SchemeResponse> answer;
  // Calls the entry point directly with a label that no window has, since h.send goes through an
  // open view. There is no drain before the check, so the answer must be given before this call
  // returns.
  bridge::serve_bridge_protocol(*h.handle, "gone", h.protocol_request({"plugin:probe|echo"}),
                                [&](platform::SchemeResponse r) { answer = std::move(r); });
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->status, 500);
  EXPECT_EQ(text_of(answer->body), "failed to acquire webview reference");
  expect_cors(*answer);
}

// `spoil` damages a request that is otherwise valid, and `text` is the exact body expected in
// answer.
struct DecodeCase {
  const char* name;
  std::function<void(platform::SchemeRequest&)> spoil;
  const char* text;
};

// Names are compared exactly, so they must be spelled as the harness writes them; another case
// would leave the header in place and the request unspoiled.
void drop(platform::SchemeRequest& r, std::string_view name) {
  std::erase_if(r.headers, [&](const auto& h) { return h.first == name; });
}
// Removes the old value first, so that one header of this name is left and the decoder cannot pick
// up the earlier one.
void set(platform::SchemeRequest& r, std::string_view name, std::string value) {
  drop(r, name);
  r.headers.emplace_back(std::string(name), std::move(value));
}

TEST_F(ProtocolTest, DecodingFailuresAnswerTheirTexts) {
  // Number rows cover the edges of an unsigned 32-bit id: "-1" is refused for its sign, and
  // 4294967296 is 2^32, one more than the largest value. The "not printable" rows use control
  // characters, which give a different text from a missing header.
  const std::vector<DecodeCase> cases = {
      {"content type not a media type", [](auto& r) { set(r, "Content-Type", "json"); }, "unknown content type"},
      {"content type not implemented", [](auto& r) { set(r, "Content-Type", "text/html; charset=utf-8"); },
       "content type text/html is not implemented"},
      {"call key missing", [](auto& r) { drop(r, "Harbor-Key"); }, "missing Harbor-Key header"},
      {"call key not printable", [](auto& r) { set(r, "Harbor-Key", "k\x01y"); }, "Harbor-Key header value must be a string"},
      {"origin missing", [](auto& r) { drop(r, "Origin"); }, "missing Origin header"},
      {"origin not printable", [](auto& r) { set(r, "Origin", "http://a\x7f"); }, "Origin header value must be a string"},
      {"origin not a URL", [](auto& r) { set(r, "Origin", "not a url"); }, "Origin header is not a valid URL"},
      {"callback missing", [](auto& r) { drop(r, "Harbor-Ok-Id"); }, "missing Harbor-Ok-Id header"},
      {"callback not printable", [](auto& r) { set(r, "Harbor-Ok-Id", "1\x02"); }, "Harbor-Ok-Id header value must be a string"},
      {"callback not a number", [](auto& r) { set(r, "Harbor-Ok-Id", "-1"); }, "Harbor-Ok-Id header value must be a numeric string"},
      {"callback past 32 bits", [](auto& r) { set(r, "Harbor-Ok-Id", "4294967296"); },
       "Harbor-Ok-Id header value must be a numeric string"},
      {"error missing", [](auto& r) { drop(r, "Harbor-Fail-Id"); }, "missing Harbor-Fail-Id header"},
      {"error not a number", [](auto& r) { set(r, "Harbor-Fail-Id", "x"); }, "Harbor-Fail-Id header value must be a numeric string"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The body is a valid {} so that the spoiled header is the one possible cause of the failure.
    auto request = h.protocol_request({"plugin:probe|echo", {'{', '}'}});
    c.spoil(request);
    auto answer = h.send(request);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 500);
    EXPECT_EQ(*header(*answer, "Content-Type"), "text/plain");
    EXPECT_EQ(text_of(answer->body), c.text);
    expect_cors(*answer);
  }
}

TEST_F(ProtocolTest, DecodingStopsAtTheFirstFailureInOrder) {
  // Both the call key and the Origin are missing: the call key is read first.
  auto request = h.protocol_request({"plugin:probe|echo"});
  drop(request, "Harbor-Key");
  drop(request, "Origin");
  // With two faults in the request, just the first one read is reported. Changing the order of the
  // checks changes which text a page gets.
  EXPECT_EQ(text_of(h.send(request)->body), "missing Harbor-Key header");
}

TEST_F(ProtocolTest, JsonParseFailureAnswersTheParserText) {
  auto answer = h.send(h.protocol_request({"plugin:probe|echo", {'{', 'x'}}));
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->status, 500);
  // Matches a part of the text, because the parser adds the position and other details around it.
  EXPECT_NE(text_of(answer->body).find("parse error"), std::string::npos) << text_of(answer->body);
}

// A number past the double range is a decoding failure of the JSON library that is not a
// parse error; it must be answered, on both transports, not end the process.
TEST_F(ProtocolTest, NumberOutOfRangeIsADecodingFailure) {
  const std::string body = R"({"x":1e400})";
  auto answer = h.send(h.protocol_request({"plugin:probe|echo", std::vector<std::uint8_t>(body.begin(), body.end())}));
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->status, 500);
  EXPECT_NE(text_of(answer->body).find("number overflow"), std::string::npos) << text_of(answer->body);

  // This text is not even a message object, yet the overflow is what gets reported: the number
  // fails while the text is being read, before any member is looked for.
  auto posted = bridge::decode_posted_message({"[1e30808]", "http://harbor.localhost/"});
  ASSERT_FALSE(posted);
  EXPECT_NE(posted.error().message.find("number overflow"), std::string::npos) << posted.error().message;
}

// decode_json treats an empty text as a parse error, so the transport has to turn an empty body
// into {} before it gets that far.
TEST_F(ProtocolTest, EmptyJsonBodyReachesTheCommandAsAnEmptyObject) {
  auto answer = h.send(h.protocol_request({"plugin:probe|echo", {}}));
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->status, 200);
  EXPECT_EQ(*header(*answer, bridge::kOutcomeHeader), "ok");
  EXPECT_EQ(*header(*answer, "Content-Type"), "application/json");
  EXPECT_EQ(text_of(answer->body), "{}");
  expect_cors(*answer);
}

// The usual bodies and answers (no arguments, no result) take shorter roads than the
// parser and the serialiser; their neighbours must still take the long ones.
TEST_F(ProtocolTest, EmptyObjectAndNullBodiesAnswerAsTheParserWould) {
  struct Case {
    std::string body;
    int status;
    std::string answer;
  };
  // " {} " comes back as "{}" because the value is written anew, not copied from the request.
  // "{}x" and "nul" begin like the short forms but must fail, so a comparison of the first
  // characters is not enough.
  const Case cases[] = {
      {"{}", 200, "{}"}, {" {} ", 200, "{}"}, {"{ }", 200, "{}"}, {"null", 200, "null"},
      {"[null]", 200, "[null]"}, {"{}x", 500, ""}, {"{", 500, ""}, {"nul", 500, ""},
  };
  for (const Case& c : cases) {
    auto answer = h.send(h.protocol_request({"plugin:probe|echo", std::vector<std::uint8_t>(c.body.begin(), c.body.end())}));
    ASSERT_TRUE(answer) << c.body;
    EXPECT_EQ(answer->status, c.status) << c.body;
    // Failing rows are checked for their status alone; the headers below belong to a command's
    // answer.
    if (c.status != 200) continue;
    EXPECT_EQ(*header(*answer, bridge::kOutcomeHeader), "ok") << c.body;
    EXPECT_EQ(*header(*answer, "Content-Type"), "application/json") << c.body;
    EXPECT_EQ(text_of(answer->body), c.answer) << c.body;
    expect_cors(*answer);
  }
}

TEST_F(ProtocolTest, ContentTypeRulesForMissingAndNonPrintableHeaders) {
  // A missing or non-printable content type counts as raw bytes.
  auto request = h.protocol_request({"plugin:probe|echo", {1, 2, 255}});
  // The bytes 1, 2, 255 are not JSON, so getting them back unchanged shows that no parser was
  // used.
  drop(request, "Content-Type");
  auto raw = h.send(request);
  ASSERT_TRUE(raw);
  EXPECT_EQ(*header(*raw, "Content-Type"), "application/octet-stream");
  EXPECT_EQ(raw->body, (std::vector<std::uint8_t>{1, 2, 255}));

  set(request, "Content-Type", "application/json\x01");
  // The control character makes the header count as missing. A printable but malformed type, such
  // as "json", is refused as unknown instead.
  EXPECT_EQ(h.send(request)->body, (std::vector<std::uint8_t>{1, 2, 255}));

  // Parameters and case do not change the media type.
  auto json = h.protocol_request({"plugin:probe|echo", {'[', '1', ']'}, "Application/JSON; charset=utf-8"});
  EXPECT_EQ(text_of(h.send(json)->body), "[1]");
}

// The command is granted, so the call gets as far as probe_handler, which returns false for it.
// The failure is a command's outcome, not a transport error: status 200, outcome "error" and a
// JSON string as the body.
TEST_F(ProtocolTest, FailureAnswerCarriesTheErrorOutcome) {
  auto answer = h.call("plugin:probe|unknown");
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->status, 200);
  EXPECT_EQ(*header(*answer, bridge::kOutcomeHeader), "error");
  EXPECT_EQ(*header(*answer, "Content-Type"), "application/json");
  EXPECT_EQ(text_of(answer->body), "\"Command unknown not found\"");
}

TEST_F(ProtocolTest, CommandKeyIsPercentDecodedFromThePath) {
  // %3A is the colon and %7C the bar, giving the key form that the gate and the modules use. The
  // next case shows that the query and the fragment are not part of the key.
  EXPECT_EQ(bridge::command_key_from_url("ipc://localhost/plugin%3Aapp%7Cversion"), "plugin:app|version");
  EXPECT_EQ(bridge::command_key_from_url("http://ipc.localhost/plugin%3Aa%7Cb?x=1#f"), "plugin:a|b");
  // Only one leading slash goes; invalid UTF-8 becomes U+FFFD.
  EXPECT_EQ(bridge::command_key_from_url("ipc://localhost//a"), "/a");
  // %FF becomes one U+FFFD, and the cut-off sequence e2 82 becomes one as well, not two. The
  // expected literal is split before the b because a hex escape would otherwise take it as another
  // digit.
  EXPECT_EQ(bridge::command_key_from_url("ipc://localhost/a%FFb%e2%82"), "a\xEF\xBF\xBD" "b\xEF\xBF\xBD");
  // ED A0 80 would encode a surrogate, which UTF-8 does not allow. ED cannot be followed by A0, so
  // the bytes are replaced one by one and give three U+FFFD; the valid é before them stays.
  EXPECT_EQ(harbor::support::utf8_scrub("\xC3\xA9\xED\xA0\x80"), "\xC3\xA9\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD");
}

}  // namespace
}  // namespace bridge_test
