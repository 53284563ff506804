// The dispatch: call-key check, access decision, key splitting, refusal and not-found texts,
// and the resolver's first-answer rule.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "unit/bridge/probe.h"

namespace bridge_test {
namespace {

// Each test sends calls from the harness's test page into the bridge and compares the outcome
// header, the body text or the absence of an answer. The fixture opens window "main" and adds the
// probe module before each test, and tests then change the gate to reach a certain branch.
// GoogleTest builds a new fixture for each test, so grants and modules added in one do not reach
// another. Most calls go through the harness, which waits for the answer, while the last test
// talks to the web view itself because its answer comes from another thread.
class DispatchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    h.open_window();
    add_probe(h);
  }
  // Returns the error text decoded from its JSON string. A call left pending yields "<no answer>",
  // so the comparison in the test fails readably instead of dereferencing an empty optional.
  std::string failure_of(const std::string& key, const std::string& origin = kLocalOrigin) {
    auto answer = h.call(key, JsonValue::object(), origin);
    if (!answer) return "<no answer>";
    EXPECT_EQ(*header(*answer, bridge::kOutcomeHeader), "error") << key;
    return JsonValue::parse(answer->body).get<std::string>();
  }
  Harness h;
};

TEST_F(DispatchTest, WrongCallKeyLeavesTheCallPendingWithOneLineNamingNeitherKey) {
  std::string wrong = h.app->call_key();
  // Changes only the last character, to 'k' if it is 'j' and to 'j' otherwise, so the key is sure
  // to differ but keeps its length.
  wrong.back() = wrong.back() == 'j' ? 'k' : 'j';
  Harness::Call call{"plugin:probe|echo", {'{', '}'}};
  call.call_key = wrong;
  ::testing::internal::CaptureStderr();
  auto answer = h.send(h.protocol_request(call));
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_FALSE(answer);
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
  EXPECT_EQ(err.find(h.app->call_key()), std::string::npos);
  EXPECT_EQ(err.find(wrong), std::string::npos);

  // The same on the posted-message transport: no script answers it.
  auto message = h.posted_call("plugin:probe|echo");
  // posted_call() fills in the valid key, which is replaced here before posting.
  message[std::string(bridge::kCallKeyMember)] = wrong;
  ::testing::internal::CaptureStderr();
  auto scripts = h.post(message);
  // The posted call must log exactly as much text as the protocol call did.
  EXPECT_EQ(::testing::internal::GetCapturedStderr().size(), err.size());
  EXPECT_TRUE(scripts.empty());
}

TEST_F(DispatchTest, AThirdBarPartIsRefusedWithTheWholeKey) {
  EXPECT_EQ(failure_of("plugin:probe|echo|extra"), "Command plugin:probe|echo|extra not allowed by ACL");
  // Granted as a whole, the key splits into module "probe" and command "command".
  h.gate->granted.insert("plugin:probe|command|more");
  auto answer = h.call("plugin:probe|command|more");
  EXPECT_EQ(text_of(answer->body), "\"command@main\"");
}

TEST_F(DispatchTest, RefusalsAndNotFoundTexts) {
  struct Case {
    const char* key;
    const char* origin;
    const char* text;
  };
  // Granted although no such module is registered, so the key passes the gate and fails at the
  // module lookup. The ungranted "nothere" is refused before that, and its text does not tell
  // whether the module exists.
  h.gate->granted.insert("plugin:absent|thing");
  const std::vector<Case> cases = {
      {"plugin:window", kLocalOrigin, "Command plugin:window not allowed by ACL"},
      {"plugin:nothere|close", kLocalOrigin, "Command plugin:nothere|close not allowed by ACL"},
      {"plugin:absent|thing", kLocalOrigin, "plugin absent not found"},
      {"plugin:probe|unknown", kLocalOrigin, "Command unknown not found"},
      // Keys without a module: remote pages are refused, local ones reach the (absent)
      // application handler.
      {"do_something", kRemoteOrigin, "Command do_something not allowed by ACL"},
      {"do_something", kLocalOrigin, "Command do_something not found"},
  };
  for (const auto& c : cases) EXPECT_EQ(failure_of(c.key, c.origin), c.text) << c.key << " from " << c.origin;
}

TEST_F(DispatchTest, AnAppManifestRefusesUngrantedModuleLessKeysOfLocalPages) {
  // Without a manifest the same local call gets as far as the application handler, as the last
  // case of the previous test shows.
  h.gate->app_manifest = true;
  EXPECT_EQ(failure_of("do_something"), "Command do_something not allowed by ACL");
}

TEST_F(DispatchTest, GrantsDependOnTheCallingWindow) {
  h.open_window("other");
  std::string text = "{}";
  // FakeGate grants keys to window "main" only, so "other" is refused whatever `granted` holds.
  auto answer = h.send(h.protocol_request({"plugin:probe|command", {text.begin(), text.end()}}), "other");
  EXPECT_EQ(text_of(answer->body), "\"Command plugin:probe|command not allowed by ACL\"");
}

TEST_F(DispatchTest, ChannelFetchIsNeverRefused) {
  // With no grants left, any other plugin key would be refused, so the missing-header error proves
  // that this key got past the gate.
  h.gate->granted.clear();
  EXPECT_EQ(failure_of(std::string(bridge::kChannelFetchKey), kRemoteOrigin), "missing channel id header");

  // Stores the value for "main", the window that fetches it below; the returned id travels as
  // decimal text in a header.
  const auto id = h.state().channel_data().push("main", bridge::BridgeBody(JsonValue{{"a", 1}}));
  Harness::Call call{std::string(bridge::kChannelFetchKey), {'n', 'u', 'l', 'l'}};
  call.origin = kRemoteOrigin;
  call.extra = {{std::string(bridge::kChannelDataHeader), std::to_string(id)}};
  auto fetched = h.send(h.protocol_request(call));
  EXPECT_EQ(*header(*fetched, bridge::kOutcomeHeader), "ok");
  EXPECT_EQ(text_of(fetched->body), "{\"a\":1}");
  // Taken out by the first fetch.
  auto again = h.send(h.protocol_request(call));
  EXPECT_EQ(text_of(again->body), "\"data not found\"");
}

TEST_F(DispatchTest, ArgumentTexts) {
  auto answer = h.call("plugin:probe|json_of_size", JsonValue::object());
  EXPECT_EQ(text_of(answer->body), "\"command json_of_size missing required key size\"");
  answer = h.call("plugin:probe|json_of_size", JsonValue{{"size", "ten"}});
  EXPECT_EQ(text_of(answer->body), "\"invalid args `size` for command `json_of_size`: invalid type: string, expected u32\"");
}

TEST_F(DispatchTest, OnlyTheFirstAnswerReachesThePage) {
  auto answer = h.call("plugin:probe|twice");
  EXPECT_EQ(text_of(answer->body), "\"first\"");

  std::atomic<int> delivered{0};
  // Built by hand with a counting callback, so deliveries can be counted without a page.
  auto resolver = std::make_shared<bridge::CommandResolver>(
      "k", 1, 2, [&](const std::string&, bridge::BridgeResponse, bridge::CallbackId, bridge::CallbackId) { ++delivered; });
  std::vector<std::thread> racers;
  std::atomic<int> won{0};
  for (int i = 0; i < 8; ++i)
    racers.emplace_back([&, i] {
      // resolve() tells its caller whether its answer was the one taken, so exactly one of the
      // eight racers may count a win.
      if (resolver->resolve(JsonValue(i))) ++won;
    });
  for (auto& t : racers) t.join();
  EXPECT_EQ(delivered.load(), 1);
  EXPECT_EQ(won.load(), 1);
}

TEST_F(DispatchTest, AsynchronousAnswersArriveFromAnotherThread) {
  std::thread worker;
  h.state().register_module("slow", [&](bridge::Invoke& invoke) {
    // Copies the shared resolver into the thread, which keeps it alive after the handler has
    // returned.
    worker = std::thread([resolver = invoke.resolver] { resolver->resolve(JsonValue("later")); });
    return true;
  });
  h.gate->granted.insert("plugin:slow|go");
  std::optional<platform::SchemeResponse> answer;
  std::mutex lock;
  // Harness::send() is not used because its callback writes to a local of send(), which could be
  // gone by the time the worker answers. Here the answer and its mutex outlive the thread.
  h.view().scheme_request("ipc", h.protocol_request({"plugin:slow|go"}), [&](platform::SchemeResponse r) {
    std::lock_guard l(lock);
    answer = std::move(r);
  });
  // After the join the answer must be there, without any drain(). The join also relies on the
  // handler having run inside scheme_request(), since a thread that was never started cannot be
  // joined.
  worker.join();
  std::lock_guard l(lock);
  ASSERT_TRUE(answer);
  EXPECT_EQ(text_of(answer->body), "\"later\"");
}

}  // namespace
}  // namespace bridge_test
