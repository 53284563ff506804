// The main window as the window system sees it: size, place, minimum size, no frame,
// shown and focused; closing through the close-requested hook; the edge bands.
#include <gtest/gtest.h>

#include "gui_support.h"
#include "harbor/platform/backend.h"
#include "harbor/platform/frameless.h"
#include "harbor/platform/gtk/resize_borders.h"
#include "local_http_server.h"
#include "quorvane/context/build_context.h"
#include "x11_probe.h"

namespace harbor::e2e {
namespace {

constexpr char kBandsTitle[] = "harbor edge bands";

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

// GLib's queue outlives a backend: a task still queued when its loop ended must not run in
// the next loop of the process, where it would reach the backend it was posted to.
TEST(Backend, ATaskLeftOverByAnEndedLoopDoesNotRunInTheNextOne) {
  bool stale_ran = false;
  {
    auto first = platform::make_backend();
    ASSERT_TRUE(first) << first.error().message;
    platform::Backend& backend = **first;
    EXPECT_EQ(backend.run([&] {
      backend.post([&] { stale_ran = true; });
      backend.quit(4);
    }), 4);
  }
  auto second = platform::make_backend();
  ASSERT_TRUE(second) << second.error().message;
  platform::Backend& backend = **second;
  bool own_ran = false;
  EXPECT_EQ(backend.run([&] {
    backend.post([&] {
      own_ran = true;
      backend.quit(5);
    });
  }), 5);
  EXPECT_TRUE(own_ran);
  EXPECT_FALSE(stale_ran);
}

// The pointer entering a band shows the resize cursor of that place at once, before any
// motion: the enter event is read as what it is, not as a motion event.
TEST(EdgeBandCursor, EnteringTheLeftBandShowsTheResizeCursor) {
  prepare_engine_environment();
  auto backend = platform::make_backend();  // opens the display
  ASSERT_TRUE(backend) << backend.error().message;
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 400, 300);
  GtkWidget* overlay = gtk_overlay_new();
  gtk_container_add(GTK_CONTAINER(window), overlay);
  gtk_container_add(GTK_CONTAINER(overlay), gtk_label_new("page"));
  auto borders = std::make_unique<platform::gtk::ResizeBorders>(GTK_WINDOW(window), GTK_OVERLAY(overlay), false);
  gtk_widget_show_all(window);
  while (g_main_context_iteration(nullptr, FALSE)) {
  }

  // The left band: the overlay's child laid along the window's left edge, full height.
  GtkWidget* left = nullptr;
  GList* children = gtk_container_get_children(GTK_CONTAINER(overlay));
  for (GList* c = children; c; c = c->next) {
    auto* w = GTK_WIDGET(c->data);
    if (GTK_IS_EVENT_BOX(w) && gtk_widget_get_halign(w) == GTK_ALIGN_START && gtk_widget_get_valign(w) == GTK_ALIGN_FILL)
      left = w;
  }
  g_list_free(children);
  ASSERT_NE(left, nullptr);
  GdkWindow* band_window = gtk_widget_get_window(left);
  ASSERT_NE(band_window, nullptr);

  auto send = [&](GdkEventType type) {
    GdkEvent* event = gdk_event_new(type);
    event->any.window = GDK_WINDOW(g_object_ref(band_window));
    const double x = 1, y = gtk_widget_get_allocated_height(left) / 2.0;
    if (type == GDK_ENTER_NOTIFY) {
      event->crossing.time = 123456;
      event->crossing.x = x;
      event->crossing.y = y;
    } else {
      event->motion.x = x;
      event->motion.y = y;
    }
    gtk_widget_event(left, event);
    gdk_event_free(event);
  };
  // GDK keeps one cursor object per name, so the same place gives the same object.
  send(GDK_MOTION_NOTIFY);
  GdkCursor* west = gdk_window_get_cursor(band_window);
  ASSERT_NE(west, nullptr) << "this display makes no resize cursor";
  gdk_window_set_cursor(band_window, nullptr);
  send(GDK_ENTER_NOTIFY);
  EXPECT_EQ(gdk_window_get_cursor(band_window), west) << "not the cursor of the left edge's middle";

  borders.reset();
  gtk_widget_destroy(window);
}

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
  // Centred, then fitted into the work area: at twice the scale 2560 x 1600 does not fit a
  // 1920 x 1080 screen and is cut, but not below the minimum of 1600 x 1200.
  const platform::Rect work{0, 0, screen.width, screen.height};
  const platform::Size size{1280 * scale, 800 * scale};
  const platform::Rect expected = platform::fit_in_work_area(work, platform::center_in_work_area(work, size), size,
                                                             platform::Size{800 * scale, 600 * scale});
  EXPECT_EQ(opened->width, expected.width());
  EXPECT_EQ(opened->height, expected.height());
  EXPECT_EQ(opened->x, expected.left);
  EXPECT_EQ(opened->y, expected.top);
  EXPECT_GE(opened->x, 0);
  EXPECT_GE(opened->y, 0);
  ASSERT_TRUE(opened->min_width && opened->min_height);
  EXPECT_EQ(*opened->min_width, 800 * scale);
  EXPECT_EQ(*opened->min_height, 600 * scale);
  ASSERT_TRUE(opened->decorated.has_value()) << "no decorations hint";
  EXPECT_FALSE(*opened->decorated);
  EXPECT_TRUE(opened->focused);
}

// Pointer gestures on a small frameless window, pressed at a point given in window
// pixels (negative from the far edge) and dragged by (dx, dy) physical pixels.
struct Gesture {
  const char* name;
  bool shadow;
  int press_x, press_y;  // physical pixels; negative counts from the right / bottom
  int dx, dy;
  bool move_drag;  // the host asks for a move drag after the press
  int expect_dx, expect_dy, expect_dw, expect_dh;
  bool expect_logical = false;  // the expected changes are logical pixels (times the scale)
  bool release_before_drag = false;  // the button is up again when the move drag is asked for
};
void PrintTo(const Gesture& g, std::ostream* os) { *os << g.name; }

class EdgeBands : public MainWindow, public ::testing::WithParamInterface<Gesture> {};

TEST_P(EdgeBands, PointerGestureChangesTheWindowAsExpected) {
  const Gesture& g = GetParam();
  ASSERT_TRUE(m_probe.connected());
  auto backend = platform::make_backend();
  ASSERT_TRUE(backend) << backend.error().message;
  ApplicationContext context;  // no front-end: the view stays empty but covers the window
  context.config.identifier = "com.quorvane.e2e";
  auto app = std::make_shared<Application>(std::move(context), "key", std::move(backend).value());

  WindowSettings settings = quorvane::build_application_context({}).config.app.windows.at(0);
  settings.width = 400;
  settings.height = 300;
  settings.min_width = 200;
  settings.min_height = 150;
  settings.shadow = g.shadow;

  std::optional<XWindowFacts> before, after;
  int step = 0, settle = 0;
  int px = 0, py = 0;
  Ticker ticker([&] {
    auto fake_motion = [&](int x, int y) { m_probe.move_pointer(x, y); };
    switch (step) {
      case 0:
        before = m_probe.find(kBandsTitle);
        if (!before || !before->viewable) return true;
        px = before->x + (g.press_x >= 0 ? g.press_x : before->width + g.press_x);
        py = before->y + (g.press_y >= 0 ? g.press_y : before->height + g.press_y);
        fake_motion(px, py);
        break;
      case 1:
        m_probe.press_left_button(true);
        break;
      case 2:
        if (g.release_before_drag) m_probe.press_left_button(false);
        if (g.move_drag)
          app->get_window("main")->native()->start_window_drag(static_cast<int>(platform::HitCode::Caption));
        break;
      case 3:
        fake_motion(px + g.dx / 2, py + g.dy / 2);
        break;
      case 4:
        fake_motion(px + g.dx, py + g.dy);
        break;
      case 5:
        m_probe.press_left_button(false);
        break;
      default:
        if (++settle < 10) return true;  // let the last configure reach the server
        after = m_probe.find(kBandsTitle);
        app->backend().quit(0);
        return false;
    }
    ++step;
    return true;
  });
  RunLimit limit(app->backend(), std::chrono::seconds(30));
  settings.title = kBandsTitle;
  const int code = app->backend().run([&] {
    auto window = app->create_window(settings);
    ASSERT_TRUE(window) << window.error().message;
  });
  ASSERT_EQ(code, 0);
  ASSERT_TRUE(before && after);
  const int k = g.expect_logical ? requested_scale() : 1;
  EXPECT_EQ(after->x - before->x, g.expect_dx * k);
  EXPECT_EQ(after->y - before->y, g.expect_dy * k);
  EXPECT_EQ(after->width - before->width, g.expect_dw * k);
  EXPECT_EQ(after->height - before->height, g.expect_dh * k);
}

INSTANTIATE_TEST_SUITE_P(
    Gestures, EdgeBands,
    ::testing::Values(
        // An X window has no frame outside its client area: with the shadow on as well,
        // every edge has a band of its own.
        Gesture{"ShadowTopEdgeResizesFromTheTop", true, 200, 1, 0, -40, false, 0, -40, 0, 40},
        Gesture{"ShadowLeftEdgeResizesWidthOnly", true, 1, 150, -40, 0, false, -40, 0, 40, 0},
        Gesture{"ShadowBottomEdgeResizesHeightOnly", true, 200, -2, 0, 30, false, 0, 0, 0, 30},
        Gesture{"ShadowBottomLeftCornerResizesDiagonally", true, 1, -2, -20, 30, false, -20, 0, 20, 30},
        // Without it every edge and corner resizes.
        Gesture{"NoShadowBottomRightCornerResizesDiagonally", false, -2, -2, 30, 20, false, 0, 0, 30, 20},
        Gesture{"NoShadowTopLeftCornerResizesDiagonally", false, 1, 1, -20, -10, false, -20, -10, 20, 10},
        Gesture{"NoShadowLeftEdgeResizesWidthOnly", false, 1, 150, -24, 30, false, -24, 0, 24, 0},
        // A resize never goes below the minimum size.
        Gesture{"ResizeStopsAtTheMinimumSize", false, -2, 150, -700, 0, false, 0, 0, -200, 0, true},
        // The page's drag region asks the host for a move drag.
        Gesture{"MoveDragMovesTheWindow", true, 200, 150, 50, 30, true, 50, 30, 0, 0},
        // A move asked for after the button came up again does not follow the pointer.
        Gesture{"MoveDragAfterTheReleaseDoesNothing", true, 200, 150, 50, 30, true, 0, 0, 0, 0, false, true}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace harbor::e2e
