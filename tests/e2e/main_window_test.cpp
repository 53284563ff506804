// The main window as the window system sees it: size, place, minimum size, no frame,
// shown and focused; closing through the close-requested hook; the edge bands.
#include <gtest/gtest.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include "gui_support.h"
#include "harbor/platform/backend.h"
#include "local_http_server.h"
#include "quorvane/context/build_context.h"
#include "x11_probe.h"

namespace harbor::e2e {
namespace {

struct Opened {
  std::optional<XWindowFacts> window;
  int exit_code = -1;
};

// The production window record, with the pages taken from a local server.
ApplicationContext main_window_context(const LocalHttpServer& server) {
  ApplicationContext context = quorvane::build_application_context({});
  context.config.build.frontend_dist = FrontendLocation{support::Url::parse(server.origin() + "/").value()};
  return context;
}

class MainWindow : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    prepare_engine_environment();
    use_fresh_data_home("main_window");
  }
  LocalHttpServer m_server{{{"/", "<!doctype html><title>blank</title>"}}};
  X11Probe m_probe;
};

TEST_F(MainWindow, OpensCentredAtItsScaledSizeWithoutFrameAndClosesThroughTheHook) {
  ASSERT_TRUE(m_probe.connected());
  auto backend = platform::make_backend();
  ASSERT_TRUE(backend) << backend.error().message;
  auto app = std::make_shared<Application>(main_window_context(m_server), "key", std::move(backend).value());

  int close_requests = 0;
  app->set_close_requested_hook([&](const std::string& label) {
    EXPECT_EQ(label, "main");
    return ++close_requests > 1;  // the first close is refused
  });

  std::optional<XWindowFacts> opened;
  bool stayed_after_refusal = false;
  int phase = 0;
  int ticks_shown = 0;
  Ticker ticker([&] {
    if (phase == 0) {
      opened = m_probe.find("Quorvane");
      if (!opened || !opened->viewable) {
        opened.reset();
        return true;
      }
      // Focus follows the map; give it a bounded while.
      if (!opened->focused && ++ticks_shown < 100) return true;
      m_probe.request_close(opened->id);
      phase = 1;
    } else if (phase == 1 && close_requests == 1) {
      auto still = m_probe.find("Quorvane");
      stayed_after_refusal = still && still->viewable && app->get_window("main");
      m_probe.request_close(opened->id);
      phase = 2;
    }
    return phase < 2;
  });
  RunLimit limit(app->backend(), std::chrono::seconds(30));
  const int code = app->backend().run([&] {
    auto window = app->create_window(app->context().config.app.windows.at(0));
    ASSERT_TRUE(window) << window.error().message;
  });

  // Let the destroyed window reach the server.
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
  EXPECT_EQ(code, 0) << "the last window gone ends the loop normally";
  EXPECT_EQ(close_requests, 2);
  EXPECT_TRUE(stayed_after_refusal);
  EXPECT_FALSE(m_probe.find("Quorvane").has_value());

  ASSERT_TRUE(opened);
  const int scale = requested_scale();
  const XScreenFacts screen = m_probe.screen();  // no window manager: the work area is the screen
  EXPECT_EQ(opened->width, 1280 * scale);
  EXPECT_EQ(opened->height, 800 * scale);
  EXPECT_EQ(opened->x, (screen.width - 1280 * scale) / 2);
  EXPECT_EQ(opened->y, (screen.height - 800 * scale) / 2);
  ASSERT_TRUE(opened->min_width && opened->min_height);
  EXPECT_EQ(*opened->min_width, 800 * scale);
  EXPECT_EQ(*opened->min_height, 600 * scale);
  ASSERT_TRUE(opened->decorated.has_value()) << "no decorations hint";
  EXPECT_FALSE(*opened->decorated);
  EXPECT_TRUE(opened->focused);
}

}  // namespace
}  // namespace harbor::e2e
