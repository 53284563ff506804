// The hand-over message (both forms) and the running instance's side of it: the names it
// claims, what a received message does to the main window, and the guard's release.
#include <gtest/gtest.h>

#include "harbor/platform/test_double/test_backend.h"
#include "harbor/plugins/single_instance_payload.h"
#include "harbor/runtime/application.h"
#include "quorvane/start.h"

namespace {

using harbor::plugins::HandOver;
using harbor::plugins::kBarHandOverForm;
using harbor::plugins::kHandOverForm;
using harbor::plugins::read_hand_over;

std::optional<HandOver> read(std::uint64_t form, std::string_view bytes) {
  return read_hand_over(form, bytes.data(), bytes.size());
}

TEST(HandOverPayload, IsTheDirectoryThenANulBeforeEachArgument) {
  const std::vector<std::string> args{"C:\\Program Files\\Quorvane\\quorvane.exe", "a|b", ""};
  const std::string payload = harbor::plugins::build_hand_over_payload("C:\\work", args);
  using namespace std::string_literals;
  EXPECT_EQ(payload, "C:\\work\0C:\\Program Files\\Quorvane\\quorvane.exe\0a|b\0"s);
  EXPECT_EQ(read(kHandOverForm, payload), (HandOver{"C:\\work", args})) << "the round trip keeps \"|\" and the empty one";
  EXPECT_EQ(harbor::plugins::build_hand_over_payload("", {}), "") << "an unreadable directory is an empty part";
}

TEST(HandOverPayload, ReadingFollowsTheFormsRules) {
  struct Case {
    const char* name;
    std::uint64_t form;
    std::string bytes;
    HandOver expected;
  };
  using namespace std::string_literals;
  const Case cases[] = {
      {"empty directory", kHandOverForm, "\0/bin/q\0--x"s, {"", {"/bin/q", "--x"}}},
      {"trailing separator gives an empty last argument", kHandOverForm, "/w\0a\0"s, {"/w", {"a", ""}}},
      {"no separator: all directory, no arguments", kHandOverForm, "/only/dir"s, {"/only/dir", {}}},
      {"nothing at all", kHandOverForm, ""s, {"", {}}},
      {"empty pieces count", kHandOverForm, "\0\0\0"s, {"", {"", "", ""}}},
      {"bar form: directory and two arguments", kBarHandOverForm, "/w|first|second"s, {"/w", {"first", "second"}}},
      {"bar form: bytes after a NUL are ignored", kBarHandOverForm, "/w|a\0|b|c"s, {"/w", {"a"}}},
      {"bar form without any NUL or bar", kBarHandOverForm, "/w"s, {"/w", {}}},
      {"invalid UTF-8 becomes U+FFFD", kHandOverForm, "/w\xff\0a\xc3\0\xed\xa0\x80"s,
       {"/w\xEF\xBF\xBD", {"a\xEF\xBF\xBD", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"}}},
  };
  for (const auto& c : cases) EXPECT_EQ(read(c.form, c.bytes), c.expected) << c.name;

  EXPECT_EQ(read_hand_over(kHandOverForm, nullptr, 12), (HandOver{"", {}})) << "a null pointer counts as no bytes";
  EXPECT_EQ(read(1544, "/w\0a"), std::nullopt) << "another form is not read";
  EXPECT_EQ(read(0, ""), std::nullopt);
}

// The running instance, on the test backend: its claim and receiver stand in for the
// machine's; the main window's marks show what the handler did.
struct RunningInstance : ::testing::Test {
  static harbor::ApplicationContext context() {
    harbor::ApplicationContext context;
    context.config.identifier = "com.quorvane.app";
    harbor::WindowSettings main;
    main.label = "main";
    context.config.app.windows.push_back(main);
    context.assets = std::make_shared<const harbor::FrontendAssets>();
    return context;
  }

  // Runs the client's builder (its single-instance plugin and handler); `step` runs once
  // the windows exist, then the loop ends.
  void run(const std::function<void(harbor::ApplicationHandle&, harbor::platform::TestBackend&)>& step) {
    auto owned = std::make_unique<harbor::platform::TestBackend>();
    backend = owned.get();
    auto builder = quorvane::assemble_builder();
    builder.set_setup_hook([&](harbor::ApplicationHandle& app) -> harbor::Result<void> {
      step(app, *backend);
      (void)app.exit(0);
      return {};
    });
    auto code = harbor::run_application_loop(std::move(builder), context(), std::move(owned));
    ASSERT_TRUE(code.ok()) << code.error().message;
  }

  harbor::platform::TestWindow& main_window(harbor::ApplicationHandle& app) {
    return *dynamic_cast<harbor::platform::TestWindow*>(app.get_window("main")->native());
  }

  harbor::platform::TestBackend* backend = nullptr;
};

TEST_F(RunningInstance, ClaimsTheThreeNamesOfTheIdentifier) {
  run([](harbor::ApplicationHandle&, harbor::platform::TestBackend& b) {
    ASSERT_TRUE(b.claimed_names());
    EXPECT_EQ(b.claimed_names()->mutex, "com.quorvane.app-sim");
    EXPECT_EQ(b.claimed_names()->window_class, "com.quorvane.app-sic");
    EXPECT_EQ(b.claimed_names()->window_title, "com.quorvane.app-siw");
  });
}

TEST_F(RunningInstance, AHandOverRestoresShowsAndFocusesTheMainWindow) {
  run([&](harbor::ApplicationHandle& app, harbor::platform::TestBackend& b) {
    auto& window = main_window(app);
    window.minimized = true;
    window.visible = false;
    window.focused = false;
    const std::string payload("/w\0/bin/quorvane", 16);
    EXPECT_EQ(b.deliver_hand_over({kHandOverForm, payload}), 1);
    EXPECT_FALSE(window.minimized);
    EXPECT_TRUE(window.visible);
    EXPECT_TRUE(window.focused);
  });
}

TEST_F(RunningInstance, AnotherFormAnswersOneAndDoesNothing) {
  run([&](harbor::ApplicationHandle& app, harbor::platform::TestBackend& b) {
    auto& window = main_window(app);
    window.visible = false;
    EXPECT_EQ(b.deliver_hand_over({7, std::string_view("/w")}), 1);
    EXPECT_EQ(b.deliver_hand_over({kBarHandOverForm, std::nullopt}), 1) << "a null payload is still read";
    EXPECT_TRUE(window.visible) << "the bar form is handled like the other";
    window.visible = false;
    EXPECT_EQ(b.deliver_hand_over({7, std::string_view("/w")}), 1);
    EXPECT_FALSE(window.visible);
  });
}

TEST_F(RunningInstance, WithoutAMainWindowOnlyTheLinkStepRuns) {
  run([&](harbor::ApplicationHandle& app, harbor::platform::TestBackend& b) {
    main_window(app).destroy();
    ASSERT_EQ(app.get_window("main"), nullptr);
    EXPECT_EQ(b.deliver_hand_over({kHandOverForm, std::string_view("/w")}), 1);
  });
}

TEST_F(RunningInstance, CleanUpBeforeExitReleasesTheClaimOnce) {
  run([&](harbor::ApplicationHandle& app, harbor::platform::TestBackend& b) {
    ASSERT_TRUE(b.deliver_hand_over({kHandOverForm, std::string_view("/w")}));
    app.clean_up_before_exit();
    EXPECT_EQ(b.deliver_hand_over({kHandOverForm, std::string_view("/w")}), std::nullopt) << "nobody listens any more";
    app.clean_up_before_exit();
  });
}

}  // namespace
