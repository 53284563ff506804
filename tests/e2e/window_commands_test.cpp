// The window and web-view commands from a real page in a real WebKit view, on an X server
// of the test's own with a window manager (openbox): every answer is
// checked against what the X server holds, and the page's drag region is used with the
// pointer as a user would.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <thread>

#include "gui_support.h"
#include "harbor/app/run.h"
#include "harbor/acl/rule_store.h"
#include "harbor/bridge/bridge.h"
#include "local_http_server.h"
#include "x11_probe.h"

// Runs one page that calls the window commands while the host plays the user with a moved pointer
// and pressed buttons. SetUpTestSuite starts the X server first, then the window manager, then the
// application once; what is seen goes into the shared s, and the cases only compare its fields.
// The page's first report lets the ticker begin its gestures. The last gesture step calls the
// page's window.finish, which minimises the window, reports once more and closes it, and that
// close is expected to end the loop.
extern char** environ;

namespace harbor::e2e {
namespace {

constexpr char kTitle[] = "harbor window commands";

// The gesture points rely on this layout: the bar is 40 CSS pixels high and its button covers
// roughly x 5 to 85 and y 5 to 35. The page awaits each command before it sends the next, so no
// two answers overlap. settle polls up to 100 times with 50 ms between, about five seconds,
// because a window manager carries out a maximise request in its own time. The cases look the
// answers up by the keys used here, so the two must change together.
const char kPage[] = R"html(<!doctype html><html><head><title>window commands</title>
<style>body { margin: 0 } #bar { height: 40px; background: #345 } #btn { margin: 5px; width: 80px; height: 30px }</style>
</head><body><div id="bar" data-harbor-grip><button id="btn">x</button></div>
<div id="rules" style="position: absolute; left: -2000px">
  <div data-harbor-grip="deep"><span id="deepChild">a</span><a id="deepLink">l</a></div>
  <div data-harbor-grip id="plain"><span id="plainChild">b</span></div>
  <div data-harbor-grip="true" id="trueMark"></div>
  <div data-harbor-grip="deep"><div data-harbor-grip="false"><span id="offChild">c</span></div></div>
  <div data-harbor-grip="deep"><div role="button"><span id="roleChild">d</span></div></div>
  <div data-harbor-grip="deep"><div tabindex="-1"><span id="tabMinus">e</span></div><div tabindex="0"><span id="tabZero">f</span></div></div>
  <div data-harbor-grip="deep"><div contenteditable="false"><span id="editableOff">g</span></div><div contenteditable><span id="editable">h</span></div></div>
  <div data-harbor-grip="deep"><button data-harbor-grip="true" id="markedButton">i</button></div>
  <div data-harbor-grip="other"><span id="otherValue">j</span></div>
  <span id="nowhere">k</span>
</div><script>
// Which presses the drag region takes: it cancels them and later listeners never see them.
function gripTakes(id, button = 0, detail = 1) {
  let seen = false;
  const later = () => { seen = true; };
  document.addEventListener('mousedown', later);
  const event = new MouseEvent('mousedown', { button, detail, bubbles: true, cancelable: true, composed: true });
  document.getElementById(id).dispatchEvent(event);
  document.removeEventListener('mousedown', later);
  return event.defaultPrevented && !seen;
}
const call = (key, args) => window.__harborBridge.invoke(key, args).then((ok) => ({ ok }), (error) => ({ error }));
document.getElementById('btn').addEventListener('click', () => call('plugin:probe|clicked'));
const sleep = (ms) => new Promise((done) => setTimeout(done, ms));
async function settle(want) {
  for (let i = 0; i < 100; i++) {
    const state = await call('plugin:window|is_maximized');
    if (state.ok === want) return state;
    await sleep(50);
  }
  return call('plugin:window|is_maximized');
}
(async () => {
  const answers = {};
  answers.grip = {};
  for (const id of ['deepChild', 'deepLink', 'plain', 'plainChild', 'trueMark', 'offChild', 'roleChild', 'tabMinus',
      'tabZero', 'editableOff', 'editable', 'markedButton', 'otherValue', 'nowhere'])
    answers.grip[id] = gripTakes(id);
  answers.grip.rightButton = gripTakes('deepChild', 2);
  answers.grip.tripleClick = gripTakes('deepChild', 0, 3);
  for (const name of ['available_monitors', 'current_monitor', 'cursor_position', 'get_all_windows', 'inner_position',
      'inner_size', 'is_always_on_top', 'is_closable', 'is_decorated', 'is_enabled', 'is_focused', 'is_fullscreen',
      'is_maximizable', 'is_maximized', 'is_minimizable', 'is_minimized', 'is_resizable', 'is_visible',
      'outer_position', 'outer_size', 'primary_monitor', 'scale_factor', 'theme', 'title', 'activity_name',
      'scene_identifier', 'start_dragging'])
    answers[name] = await call('plugin:window|' + name);
  for (const name of ['get_all_webviews', 'webview_position', 'webview_size', 'internal_toggle_devtools'])
    answers['webview.' + name] = await call('plugin:webview|' + name);
  answers.labelled = await call('plugin:window|inner_size', { label: 'main' });
  answers.noSuchLabel = await call('plugin:window|inner_size', { label: 'nowhere' });
  answers.pointLeft = await call('plugin:window|monitor_from_point', { x: 10.7, y: 5 });
  answers.pointRight = await call('plugin:window|monitor_from_point', { x: 1300, y: 5 });
  answers.pointFar = await call('plugin:window|monitor_from_point', { x: 1e12, y: 0 });
  answers.toggle = await call('plugin:window|toggle_maximize');
  answers.afterToggle = await settle(true);
  answers.toggleBack = await call('plugin:window|toggle_maximize');
  answers.afterToggleBack = await settle(false);
  answers.internalToggle = await call('plugin:window|internal_toggle_maximize');
  answers.afterInternalToggle = await settle(true);
  await call('plugin:window|internal_toggle_maximize');
  answers.afterInternalToggleBack = await settle(false);
  await call('plugin:probe|report', { answers });
})();
window.finish = async () => {
  const answers = {};
  answers.minimize = await call('plugin:window|minimize');
  for (let i = 0; i < 100 && !(await call('plugin:window|is_minimized')).ok; i++) await sleep(50);
  answers.isMinimized = await call('plugin:window|is_minimized');
  await call('plugin:probe|report', { answers, last: true });
  await call('plugin:window|close');
};
</script></body></html>)html";

// A child process of the test, ended when the object goes.
class Child {
 public:
  explicit Child(std::vector<std::string> argv, int keep_fd = -1) {
    std::vector<char*> args;
    for (auto& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    (void)keep_fd;
    if (posix_spawnp(&m_pid, args[0], &actions, nullptr, args.data(), environ) != 0) m_pid = -1;
    posix_spawn_file_actions_destroy(&actions);
  }
  ~Child() {
    // A pid of -1 must not reach kill, where it means every process this user may signal.
    if (m_pid <= 0) return;
    kill(m_pid, SIGTERM);
    waitpid(m_pid, nullptr, 0);
  }
  bool started() const { return m_pid > 0; }

 private:
  pid_t m_pid = -1;
};

// Starts Xvfb on a free display and points DISPLAY at it.
std::unique_ptr<Child> start_server() {
  int fds[2];
  if (pipe(fds) != 0) return nullptr;
  // With -displayfd Xvfb picks a free display itself and writes its number to the descriptor once
  // it takes connections. The child can use the pipe because pipe sets no close-on-exec flag.
  auto server = std::make_unique<Child>(std::vector<std::string>{"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0",
                                                                 "1920x1080x24", "-nolisten", "tcp"});
  // Our copy of the write end has to be closed, or the read below would wait forever if Xvfb ended
  // without writing.
  close(fds[1]);
  char number[16] = {};
  ssize_t got = read(fds[0], number, sizeof number - 1);
  close(fds[0]);
  if (got <= 0) return nullptr;
  // The number arrives with a line end: 99 and a newline become :99.
  std::string display = ":" + std::string(number, static_cast<std::size_t>(got));
  while (!display.empty() && (display.back() == '\n')) display.pop_back();
  setenv("DISPLAY", display.c_str(), 1);
  return server;
}

// Treats every page as remote and decides by key and window alone: the three listed modules called
// from main get a grant list without entries, all else a decision whose grants are not filled in.
class E2eGate final : public bridge::AccessGate {
 public:
  acl::ExecutionOrigin classify(const support::Url& page) const override { return acl::ExecutionOrigin::make_remote(page); }
  bridge::AccessDecision decide(std::string_view key, std::string_view window, std::string_view,
                                const acl::ExecutionOrigin&) const override {
    bridge::AccessDecision d;
    const bool known = key.starts_with("plugin:window|") || key.starts_with("plugin:webview|") || key.starts_with("plugin:probe|");
    if (known && window == "main") d.grants = std::make_shared<const std::vector<acl::CommandGrant>>();
    return d;
  }
};

// Filled during the single run and only read afterwards. answers stays null until the first
// report, which is what holds the ticker at its first step.
struct Observed {
  JsonValue answers, last;
  XWindowFacts at_report;
  std::vector<XMonitorFacts> monitors;
  std::pair<int, int> pointer{};
  int clicks = 0;
  XWindowFacts before_drag, after_drag, maximised, restored, after_click;
  int exit_code = -1;
};

class WindowCommands : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    s = new Observed;
    // These locals go in reverse order, so the window manager and the probe are gone before the X
    // server they are connected to.
    auto server = start_server();
    ASSERT_TRUE(server) << "Xvfb did not start";
    X11Probe probe;
    ASSERT_TRUE(probe.connected());
    Child wm({"openbox", "--sm-disable"});
    ASSERT_TRUE(wm.started());
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));  // the manager takes the screen
    // A known place outside the centred window, where cursor_position should find the pointer
    // later.
    probe.move_pointer(77, 55);
    run(probe);
  }
  static void TearDownTestSuite() { delete s; }

  static void run(X11Probe& probe) {
    prepare_engine_environment();
    use_fresh_data_home("window_commands");
    LocalHttpServer server(std::map<std::string, std::string>{{"/page", std::string(kPage)}});
    auto backend = platform::make_backend();
    ASSERT_TRUE(backend) << backend.error().message;
    ApplicationContext context;
    context.config.identifier = "com.quorvane.e2e";
    auto app = std::make_shared<Application>(std::move(context), "e2e-call-key-000000", std::move(backend).value());
    ApplicationHandle handle(app);
    // The commands and the probe module are in place before the loop creates the window, so the
    // page's first call already finds them.
    ASSERT_TRUE(harbor::install_core(handle, std::make_shared<E2eGate>()));
    bridge::Bridge::of(handle).register_module("probe", [&probe](bridge::Invoke& invoke) {
      if (invoke.command == "clicked") {
        ++s->clicks;
      } else if (invoke.command == "report") {
        // The closing report carries only two answers and must not overwrite the first, hence its
        // own field.
        if (invoke.optional_arg("last")) {
          s->last = *invoke.arg("answers");
        } else {
          s->answers = *invoke.arg("answers");
          // Measured before resolve below: the page is still waiting for this call, so the
          // server's facts belong to the answers just given.
          s->at_report = probe.find(kTitle).value_or(XWindowFacts{});
          s->monitors = probe.monitors();
          s->pointer = probe.pointer();
        }
      } else {
        return false;
      }
      invoke.resolve(JsonValue(nullptr));
      return true;
    });

    const int k = requested_scale();
    int step = 0, wait = 0;
    // Window facts are physical pixels and the layout is in CSS pixels, so offsets grow with the
    // scale. At scale 2 a window at (100, 50) gives (500, 110): inside the bar and right of its
    // button.
    auto bar_point = [&](const XWindowFacts& w) { return std::pair<int, int>{w.x + 200 * k, w.y + 30 * k}; };
    // wait is shared by all steps, so it is set back when the time is up. pause(5) is false four
    // times and true at the fifth tick, after about 100 ms.
    auto pause = [&](int ticks) { return ++wait < ticks ? false : (wait = 0, true); };
    // Each step may wait: pause(n) holds it for n ticks of 20 ms, until(c) until c holds
    // (for at most 3 s), so a slow machine changes only how long the run takes.
    int held = 0;
    auto until = [&](bool done) { return done || ++held >= 150 ? (held = 0, true) : false; };
    auto window_now = [&] { return probe.find(kTitle).value_or(XWindowFacts{}); };
    Ticker ticker([&] {
      const auto [bx, by] = bar_point(s->before_drag);
      switch (step) {
        case 0:  // the page's calls are done and the window is still
          // The pause is reached only once the answers are there, so its 25 ticks, half a second,
          // count from the report.
          if (s->answers.is_null() || !pause(25)) return true;
          s->before_drag = window_now();
          probe.move_pointer(bar_point(s->before_drag).first, bar_point(s->before_drag).second);
          break;
        case 1: if (!pause(5)) return true; probe.press_left_button(true); break;
        case 2:
          if (!pause(15)) return true;  // the page's request reaches the host while the button is down
          probe.move_pointer(bx + 30, by + 20);
          break;
        // Together the two moves make 60 by 40 from the point of the press, the distance the drag
        // case expects.
        case 3: probe.move_pointer(bx + 60, by + 40); break;
        case 4:
          if (!pause(5)) return true;
          probe.press_left_button(false);
          break;
        case 5:
          // until is asked first, so the pause does not begin before the window has arrived or the
          // wait has run out.
          if (!until(window_now().x == s->before_drag.x + 60) || !pause(15)) return true;
          s->after_drag = window_now();
          break;
        // Even steps press and odd ones release, one per tick: 6 down, 7 up, 8 down, 9 up. The
        // pointer still stands on the bar, because the window moved along with it.
        case 6: case 7: case 8: case 9:  // a double click on the bar
          probe.press_left_button(step % 2 == 0);
          break;
        case 10:
          // A changed width is the sign of the maximised state. The new corner then gives the new
          // point on the bar, since the window has moved under the pointer.
          if (!until(window_now().width != s->after_drag.width) || !pause(25)) return true;
          s->maximised = window_now();
          probe.move_pointer(s->maximised.x + 200 * k, s->maximised.y + 30 * k);
          break;
        case 11: case 12: case 13: case 14:
          // Only the first press waits; a pause between the others would pull the double click
          // apart. Here odd steps press, as the series starts at 11.
          if (step == 11 && !pause(40)) return true;  // past the double-click time; the page laid out anew
          probe.press_left_button(step % 2 == 1);
          break;
        case 15:
          if (!until(window_now().width == s->after_drag.width) || !pause(25)) return true;
          s->restored = window_now();
          // The button inside the bar: a click, and a press dragged away.
          probe.move_pointer(s->restored.x + 40 * k, s->restored.y + 20 * k);
          break;
        case 16: if (!pause(15)) return true; probe.press_left_button(true); break;
        case 17: probe.press_left_button(false); break;
        case 18: probe.press_left_button(true); break;
        // The second press ends 50 pixels right and down. At scale 1 that is (90, 70) from the
        // window's corner, outside the button, so no click should follow, and a drag region would
        // have moved the window.
        case 19: if (!pause(15)) return true; probe.move_pointer(s->restored.x + 40 * k + 50, s->restored.y + 20 * k + 50); break;
        case 20: probe.press_left_button(false); break;
        case 21:
          if (!pause(15)) return true;
          s->after_click = window_now();
          if (auto* view = bridge::find_webview(handle, "main")) view->evaluate_script("window.finish()");
          // Returning here without raising step leaves it at 21, which StepNote takes as a full
          // run.
          return false;
      }
      // Reached only when a step is done; a step that still waits returned true above and is
      // entered again at the next tick.
      ++step;
      return true;
    });
    RunLimit limit(app->backend(), std::chrono::seconds(50));
    // A run that ends early says where the gestures stopped.
    struct StepNote {
      int& step;
      ~StepNote() {
        if (step < 21) std::fprintf(stderr, "gestures stopped at step %d\n", step);
      }
    } note{step};
    s->exit_code = app->backend().run([&] {
      WindowSettings settings;
      settings.label = "main";
      settings.title = kTitle;
      // Logical pixels: at scale 2 the server should show 960 by 600.
      settings.width = 480;
      settings.height = 300;
      settings.min_width = 200;
      settings.min_height = 150;
      settings.decorations = false;
      settings.center = true;
      settings.url = WindowUrl{support::Url::parse(server.origin() + "/page").value()};
      auto window = app->create_window(settings);
      ASSERT_TRUE(window) << window.error().message;
    });
  }

  // An answer that failed has no ok entry and gives "<no answer>". That differs from null, which
  // some commands properly return.
  static JsonValue ok(const std::string& name) { return s->answers[name].value("ok", JsonValue("<no answer>")); }
  static Observed* s;
};

Observed* WindowCommands::s = nullptr;

JsonValue size_of(int w, int h) { return {{"width", w}, {"height", h}}; }
JsonValue position_of(int x, int y) { return {{"x", x}, {"y", y}}; }

TEST_F(WindowCommands, TheRunEndsThroughTheCloseCommand) {
  EXPECT_EQ(s->exit_code, 0);
  EXPECT_EQ(s->last["minimize"], (JsonValue{{"ok", nullptr}}));
  EXPECT_EQ(s->last["isMinimized"], (JsonValue{{"ok", true}}));
}

TEST_F(WindowCommands, RectanglesAreTheServersInPhysicalPixels) {
  const XWindowFacts& x = s->at_report;
  ASSERT_TRUE(x.viewable);
  const int k = requested_scale();
  EXPECT_EQ(ok("inner_size"), size_of(x.width, x.height));
  EXPECT_EQ(ok("inner_size"), size_of(480 * k, 300 * k));
  EXPECT_EQ(ok("inner_position"), position_of(x.x, x.y));
  EXPECT_EQ(ok("labelled"), ok("inner_size"));
  EXPECT_EQ(s->answers["noSuchLabel"], (JsonValue{{"error", "window not found"}}));
  // The window manager's frame, if any, lies around the client area.
  const JsonValue outer = ok("outer_position"), outer_size = ok("outer_size");
  EXPECT_LE(outer["x"].get<int>(), x.x);
  EXPECT_LE(outer["y"].get<int>(), x.y);
  EXPECT_GE(outer_size["width"].get<int>(), x.width);
  EXPECT_GE(outer_size["height"].get<int>(), x.height);
  EXPECT_EQ(ok("scale_factor"), static_cast<double>(k));
  // The command answers in floating point; the gestures start only after the report, so the
  // pointer has not moved in between.
  EXPECT_EQ(ok("cursor_position"), (JsonValue{{"x", static_cast<double>(s->pointer.first)}, {"y", static_cast<double>(s->pointer.second)}}));
  EXPECT_EQ(ok("webview.webview_position"), position_of(0, 0));
  EXPECT_EQ(ok("webview.webview_size"), ok("inner_size"));
}

TEST_F(WindowCommands, MonitorsAreTheServersMonitors) {
  const JsonValue monitors = ok("available_monitors");
  ASSERT_TRUE(monitors.is_array());
  ASSERT_EQ(monitors.size(), s->monitors.size());
  const int k = requested_scale();
  for (std::size_t i = 0; i < s->monitors.size(); ++i) {
    const XMonitorFacts& m = s->monitors[i];
    SCOPED_TRACE(i);
    EXPECT_EQ(monitors[i]["position"], position_of(m.x, m.y));
    EXPECT_EQ(monitors[i]["size"], size_of(m.width, m.height));
    EXPECT_EQ(monitors[i]["scaleFactor"], static_cast<double>(k));
    const JsonValue& work = monitors[i]["workArea"];
    EXPECT_GE(work["position"]["x"].get<int>(), m.x);
    EXPECT_LE(work["position"]["x"].get<int>() + work["size"]["width"].get<int>(), m.x + m.width);
  }
  // The primary monitor holds (0, 0); the window was centred on it and stays there.
  EXPECT_EQ(ok("primary_monitor")["position"], position_of(0, 0));
  EXPECT_EQ(ok("current_monitor"), ok("primary_monitor"));
  EXPECT_EQ(ok("pointLeft"), ok("primary_monitor"));
  // A point at x 1e12 lies on no monitor, which is answered with null and not with an error.
  EXPECT_EQ(ok("pointFar"), nullptr);
  EXPECT_EQ(ok("pointRight"), ok("primary_monitor"));
}

TEST_F(WindowCommands, StatesAndFacts) {
  EXPECT_EQ(ok("is_decorated"), false);
  EXPECT_EQ(ok("is_resizable"), true);
  EXPECT_EQ(ok("is_maximizable"), true);
  EXPECT_EQ(ok("is_minimizable"), true);
  EXPECT_EQ(ok("is_closable"), true);
  EXPECT_EQ(ok("is_visible"), true);
  EXPECT_EQ(ok("is_enabled"), true);
  EXPECT_EQ(ok("is_fullscreen"), false);
  EXPECT_EQ(ok("is_minimized"), false);
  EXPECT_EQ(ok("is_maximized"), false);
  EXPECT_EQ(ok("is_always_on_top"), false);
  // Whether the manager gave the window the focus is open, so the answer is compared with the
  // server's view and not with a fixed value.
  EXPECT_EQ(ok("is_focused"), s->at_report.focused);
  EXPECT_EQ(ok("title"), kTitle);
  EXPECT_EQ(ok("theme"), "light");
  EXPECT_EQ(ok("get_all_windows"), JsonValue::array({"main"}));
  EXPECT_EQ(ok("webview.get_all_webviews"), JsonValue::array({"main"}));
  // Asked for with no button held, a drag starts nothing and answers null.
  EXPECT_EQ(s->answers["start_dragging"], (JsonValue{{"ok", nullptr}}));
  // An unknown name is answered with an error, so the page's call settles and its loop goes on.
  EXPECT_EQ(s->answers["activity_name"], (JsonValue{{"error", "Command activity_name not found"}}));
  EXPECT_EQ(s->answers["scene_identifier"], (JsonValue{{"error", "Command scene_identifier not found"}}));
  EXPECT_EQ(s->answers["webview.internal_toggle_devtools"], (JsonValue{{"error", "Command internal_toggle_devtools not found"}}));
}

TEST_F(WindowCommands, MaximiseCommandsToggleTheWindow) {
  for (const char* name : {"toggle", "toggleBack", "internalToggle"}) EXPECT_EQ(s->answers[name], (JsonValue{{"ok", nullptr}})) << name;
  // These come from settle, which returns the last is_maximized answer, so a toggle without effect
  // shows up as the wrong value here.
  EXPECT_EQ(ok("afterToggle"), true);
  EXPECT_EQ(ok("afterToggleBack"), false);
  EXPECT_EQ(ok("afterInternalToggle"), true);
  EXPECT_EQ(ok("afterInternalToggleBack"), false);
}

TEST_F(WindowCommands, TheDragRegionMovesMaximisesAndRestores) {
  EXPECT_EQ(s->after_drag.x - s->before_drag.x, 60);
  EXPECT_EQ(s->after_drag.y - s->before_drag.y, 40);
  EXPECT_EQ(s->after_drag.width, s->before_drag.width);
  // A double click maximises to the monitor (openbox has no panel), another restores.
  const XMonitorFacts primary = s->monitors.front();
  EXPECT_EQ(s->maximised.width, primary.width);
  EXPECT_EQ(s->maximised.height, primary.height);
  EXPECT_EQ(s->restored.width, s->after_drag.width);
  EXPECT_EQ(s->restored.height, s->after_drag.height);
  EXPECT_EQ(s->restored.x, s->after_drag.x);
}

TEST_F(WindowCommands, TheDragRegionRules) {
  // As the page's marks show, deep covers plain descendants, a mark without value or with "true"
  // only the element itself, and "false" shuts its subtree out. Inside deep, links, role button,
  // tabindex 0 and contenteditable are left out, while tabindex -1 and contenteditable false are
  // not. A button with a mark of its own counts. The right button and a third click are refused
  // even where a plain press is taken.
  const JsonValue expected = {{"deepChild", true},    {"deepLink", false},   {"plain", true},        {"plainChild", false},
                              {"trueMark", true},     {"offChild", false},   {"roleChild", false},   {"tabMinus", true},
                              {"tabZero", false},     {"editableOff", true}, {"editable", false},    {"markedButton", true},
                              {"otherValue", false},  {"nowhere", false},    {"rightButton", false}, {"tripleClick", false}};
  EXPECT_EQ(s->answers["grip"], expected);
}

TEST_F(WindowCommands, ButtonsInTheBarAreNoDragRegion) {
  // Two presses were made on the button; the one released elsewhere must not count.
  EXPECT_EQ(s->clicks, 1);
  EXPECT_EQ(s->after_click.x, s->restored.x);
  EXPECT_EQ(s->after_click.y, s->restored.y);
}

}  // namespace
}  // namespace harbor::e2e
