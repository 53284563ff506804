// The client's single-instance plugin on the running instance's side of the hand-over: the
// names it claims, what a received message does to the main window, and the guard's release.
#include <gtest/gtest.h>

#include "harbor/app/run.h"
#include "harbor/platform/test_double/test_backend.h"
#include "harbor/plugins/single_instance_payload.h"
#include "quorvane/start.h"

namespace {

using harbor::plugins::kBarHandOverForm;
using harbor::plugins::kHandOverForm;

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
