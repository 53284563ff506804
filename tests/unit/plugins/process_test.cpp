// The process plugin's commands: the argument rules of "exit", the exit request each
// command makes, and the restart mark.
#include <gtest/gtest.h>

#include "harbor/plugins/plugins.h"
#include "unit/bridge/harness.h"

namespace {

using bridge_test::Harness;
using harbor::JsonValue;

struct Outcome {
  std::optional<harbor::platform::SchemeResponse> answer;
  int loop_code = -1;
};

// One call of `key`, made from the page while the loop runs; the loop's code is what the
// command asked for (the test ends the loop with 55 when it asked nothing).
Outcome call_in_loop(Harness& h, const std::string& key, const JsonValue& args) {
  Outcome out;
  const std::string text = args.dump();
  Harness::Call call{key, {text.begin(), text.end()}};
  out.loop_code = h.backend->run([&] {
    h.view().scheme_request(std::string(harbor::bridge::kBridgeProtocol), h.protocol_request(call),
                            [&](harbor::platform::SchemeResponse r) { out.answer = std::move(r); });
    h.backend->post([&] { h.backend->quit(55); });
  });
  h.drain();  // the answer and the test's own quit, when the command's quit came first
  return out;
}

struct ProcessPlugin : ::testing::Test {
  ProcessPlugin() {
    h.gate->granted = {"plugin:process|exit", "plugin:process|restart"};
    h.open_window();
    EXPECT_TRUE(h.handle->register_plugin(harbor::plugins::init_process_plugin()));
  }
  Harness h;
};

TEST_F(ProcessPlugin, ExitAsksTheLoopForTheCodeAndAnswersNull) {
  for (std::int64_t code : {3LL, -2147483648LL, 2147483647LL, 0LL}) {
    auto out = call_in_loop(h, "plugin:process|exit", {{"code", code}});
    ASSERT_TRUE(out.answer);
    EXPECT_EQ(out.answer->status, 200);
    EXPECT_EQ(bridge_test::text_of(out.answer->body), "null");
    EXPECT_EQ(out.loop_code, code);
  }
  EXPECT_FALSE(h.app->restart_marked());
}

TEST_F(ProcessPlugin, ExitWithABadCodeIsRefusedAndNothingEnds) {
  const std::pair<JsonValue, const char*> cases[] = {
      {JsonValue{{"code", 2147483648LL}}, "invalid args `code` for command `exit`: invalid value: integer `2147483648`, expected i32"},
      {JsonValue{{"code", -2147483649LL}}, "invalid args `code` for command `exit`: invalid value: integer `-2147483649`, expected i32"},
      {JsonValue{{"code", 1.5}}, "invalid args `code` for command `exit`: invalid type: floating point, expected i32"},
      {JsonValue{{"code", "3"}}, "invalid args `code` for command `exit`: invalid type: string, expected i32"},
      {JsonValue::object(), "command exit missing required key code"},
  };
  for (const auto& [args, text] : cases) {
    auto out = call_in_loop(h, "plugin:process|exit", args);
    ASSERT_TRUE(out.answer) << args.dump();
    const std::string* outcome = bridge_test::header(*out.answer, "Harbor-Outcome");
    EXPECT_TRUE(outcome && *outcome == "error") << args.dump();
    EXPECT_EQ(bridge_test::text_of(out.answer->body), JsonValue(text).dump()) << args.dump();
    EXPECT_EQ(out.loop_code, 55) << "the application keeps running";
  }
}

TEST_F(ProcessPlugin, RestartSetsTheMarkAndAsksForTheLargestCode) {
  auto out = call_in_loop(h, "plugin:process|restart", JsonValue::object());
  ASSERT_TRUE(out.answer);
  EXPECT_EQ(bridge_test::text_of(out.answer->body), "null");
  EXPECT_EQ(out.loop_code, harbor::kRestartExitCode);
  EXPECT_EQ(harbor::kRestartExitCode, 2147483647);
  EXPECT_TRUE(h.app->restart_marked());
  // A later exit keeps the mark: the exit event looks only at it.
  out = call_in_loop(h, "plugin:process|exit", {{"code", 4}});
  EXPECT_EQ(out.loop_code, 4);
  EXPECT_TRUE(h.app->restart_marked());
}

TEST_F(ProcessPlugin, ASecondRegistrationReplacesTheFirst) {
  ASSERT_TRUE(h.handle->register_plugin(harbor::plugins::init_process_plugin()));
  const auto names = h.app->plugin_names();
  EXPECT_EQ(std::count(names.begin(), names.end(), "process"), 1);
}

}  // namespace
