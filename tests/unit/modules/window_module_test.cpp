// The window and web-view modules through the bridge, on the test double's window.
#include <gtest/gtest.h>

#include "harbor/modules/core_modules.h"
#include "quorvane/context/access_table.h"
#include "unit/bridge/harness.h"

namespace bridge_test {
namespace {

namespace access = quorvane::access_table;
using harbor::platform::MonitorRecord;
using harbor::platform::TestWindow;

// Two monitors side by side; the one holding (0, 0) is second in the system's list.
const MonitorRecord kRight{"RIGHT-1", {{1920, 0}, {2560, 1440}}, {{1920, 0}, {2560, 1400}}, 2.0};
const MonitorRecord kLeft{std::nullopt, {{0, 0}, {1920, 1080}}, {{0, 32}, {1920, 1048}}, 1.0};

class WindowModuleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    h.open_window();
    for (const auto* module : {access::find_module("core:window"), access::find_module("core:webview")})
      for (std::string_view command : module->commands)
        if (access::is_granted(*module, command))
          h.gate->granted.insert("plugin:" + std::string(module->module_word) + "|" + std::string(command));
    window().monitor_list = {kRight, kLeft};
    window().outer = window().inner = {{2000, 100}, {1600, 1000}};
    window().cursor = {12.5, -3.0};
  }
  TestWindow& window() { return *h.backend->live_window(0); }
  // The outcome and the answer's JSON text as sent, so the members' order shows.
  std::pair<std::string, std::string> call(const std::string& key, const JsonValue& payload = JsonValue::object()) {
    auto answer = h.call("plugin:" + key, payload);
    if (!answer) return {"none", ""};
    return {*header(*answer, bridge::kOutcomeHeader), text_of(answer->body)};
  }
  Harness h;
};

using Outcome = std::pair<std::string, std::string>;
Outcome ok(const std::string& text) { return {"ok", text}; }
Outcome error(const std::string& text) { return {"error", JsonValue(text).dump()}; }

constexpr const char* kRightJson =
    R"({"name":"RIGHT-1","size":{"width":2560,"height":1440},"position":{"x":1920,"y":0},)"
    R"("workArea":{"position":{"x":1920,"y":0},"size":{"width":2560,"height":1400}},"scaleFactor":2.0})";
constexpr const char* kLeftJson =
    R"({"name":null,"size":{"width":1920,"height":1080},"position":{"x":0,"y":0},)"
    R"("workArea":{"position":{"x":0,"y":32},"size":{"width":1920,"height":1048}},"scaleFactor":1.0})";

// Every granted command of both modules is handled, except the two window commands and the
// web-view command the handlers do not know; those pass the access check and are not found.
TEST_F(WindowModuleTest, HandlersCoverTheGrantedCommands) {
  const std::set<std::string_view> unknown = {"activity_name", "scene_identifier", "internal_toggle_devtools"};
  const std::pair<const char*, std::span<const harbor::modules::CommandEntry>> modules[] = {
      {"core:window", harbor::modules::window_commands()}, {"core:webview", harbor::modules::webview_commands()}};
  for (const auto& [key, table] : modules) {
    const auto* module = access::find_module(key);
    for (std::string_view command : module->commands) {
      const bool handled = std::any_of(table.begin(), table.end(), [&](const auto& e) { return e.name == command; });
      if (access::is_granted(*module, command)) EXPECT_EQ(handled, !unknown.count(command)) << command;
    }
    for (const auto& entry : table)
      EXPECT_NE(std::find(module->commands.begin(), module->commands.end(), entry.name), module->commands.end()) << entry.name;
  }
  EXPECT_EQ(harbor::modules::webview_commands().size(), 17u);
  for (const char* command : {"window|activity_name", "window|scene_identifier", "webview|internal_toggle_devtools"}) {
    const std::string name = std::string(command).substr(std::string(command).find('|') + 1);
    EXPECT_EQ(call(command), error("Command " + name + " not found"));
  }
}

TEST_F(WindowModuleTest, GeometryAndMonitorsInTheStatedOrder) {
  window().inner = {{2010, 130}, {1580, 960}};
  EXPECT_EQ(call("window|inner_size"), ok(R"({"width":1580,"height":960})"));
  EXPECT_EQ(call("window|outer_size"), ok(R"({"width":1600,"height":1000})"));
  EXPECT_EQ(call("window|inner_position"), ok(R"({"x":2010,"y":130})"));
  EXPECT_EQ(call("window|outer_position"), ok(R"({"x":2000,"y":100})"));
  EXPECT_EQ(call("window|available_monitors"), ok("[" + std::string(kRightJson) + "," + kLeftJson + "]"));
  EXPECT_EQ(call("window|current_monitor"), ok(kRightJson));
  EXPECT_EQ(call("window|primary_monitor"), ok(kLeftJson));
  EXPECT_EQ(call("window|cursor_position"), ok(R"({"x":12.5,"y":-3.0})"));
  EXPECT_EQ(call("window|scale_factor"), ok("1.0"));
  EXPECT_EQ(call("window|title"), ok(R"("harbor app")"));
  EXPECT_EQ(call("window|theme"), ok(R"("light")"));
  EXPECT_EQ(call("window|get_all_windows"), ok(R"(["main"])"));
  EXPECT_EQ(call("webview|get_all_webviews"), ok(R"(["main"])"));
  EXPECT_EQ(call("webview|webview_position"), ok(R"({"x":0,"y":0})"));
  EXPECT_EQ(call("webview|webview_size"), ok(R"({"width":1580,"height":960})"));
  window().outer.position = {-5000, 0};
  EXPECT_EQ(call("window|current_monitor"), ok("null"));
  window().monitor_list = {kRight};
  EXPECT_EQ(call("window|primary_monitor"), ok("null"));
}

TEST_F(WindowModuleTest, TheLabelArgument) {
  h.open_window("second");
  h.backend->live_window(1)->inner.size = {640, 480};
  EXPECT_EQ(call("window|inner_size", {{"label", "second"}}), ok(R"({"width":640,"height":480})"));
  EXPECT_EQ(call("window|inner_size", {{"label", nullptr}}), ok(R"({"width":1600,"height":1000})"));
  EXPECT_EQ(call("window|inner_size", {{"label", "nowhere"}}), error("window not found"));
  EXPECT_EQ(call("window|is_visible", {{"label", 7}}),
            error("invalid args `label` for command `is_visible`: invalid type: integer, expected a string"));
  EXPECT_EQ(call("webview|webview_size", {{"label", "nowhere"}}), error("webview not found"));
  // get_all_windows reads no label.
  EXPECT_EQ(call("window|get_all_windows", {{"label", 7}}), ok(R"(["main","second"])"));
}

TEST_F(WindowModuleTest, MonitorFromPointTruncatesAndClamps) {
  struct Case {
    JsonValue x, y;
    Outcome expected;
  };
  const Case cases[] = {
      {1919.9, 0, ok(kLeftJson)},
      {1920, 1439.5, ok(kRightJson)},
      {-0.9, -0.9, ok(kLeftJson)},  // toward zero: (0, 0)
      {-1, 0, ok("null")},
      {1e12, 0, ok("null")},        // clamped to 2147483647, on no monitor
      {"1", 0, error("invalid args `x` for command `monitor_from_point`: invalid type: string, expected f64")},
  };
  for (const Case& c : cases) EXPECT_EQ(call("window|monitor_from_point", {{"x", c.x}, {"y", c.y}}), c.expected) << c.x;
  EXPECT_EQ(call("window|monitor_from_point", {{"x", 1}}), error("command monitor_from_point missing required key y"));
  // A monitor reaching the clamped edge catches a far point.
  window().monitor_list = {{"EDGE", {{2147483000, 0}, {1000, 100}}, {{2147483000, 0}, {1000, 100}}, 1.0}};
  EXPECT_EQ(call("window|monitor_from_point", {{"x", 1e12}, {"y", 5}}).first, "ok");
  EXPECT_NE(call("window|monitor_from_point", {{"x", 1e12}, {"y", 5}}).second, "null");
}

TEST_F(WindowModuleTest, StatesAndTheirOperations) {
  EXPECT_EQ(call("window|is_maximized"), ok("false"));
  EXPECT_EQ(call("window|toggle_maximize"), ok("null"));
  EXPECT_EQ(call("window|is_maximized"), ok("true"));
  EXPECT_EQ(call("window|toggle_maximize"), ok("null"));
  EXPECT_EQ(call("window|is_maximized"), ok("false"));

  EXPECT_EQ(call("window|internal_toggle_maximize"), ok("null"));
  EXPECT_TRUE(window().maximized);
  EXPECT_EQ(call("window|internal_toggle_maximize"), ok("null"));
  EXPECT_FALSE(window().maximized);
  window().maximizable = false;
  EXPECT_EQ(call("window|internal_toggle_maximize"), ok("null"));
  EXPECT_FALSE(window().maximized);
  window().maximizable = true;
  window().resizable = false;
  EXPECT_EQ(call("window|internal_toggle_maximize"), ok("null"));
  EXPECT_FALSE(window().maximized);

  EXPECT_EQ(call("window|minimize"), ok("null"));
  EXPECT_EQ(call("window|is_minimized"), ok("true"));
  EXPECT_EQ(call("window|start_dragging"), ok("null"));
  EXPECT_EQ(window().drags, std::vector<int>{2});
}

TEST_F(WindowModuleTest, CloseGoesThroughTheCloseRequest) {
  bool asked = false;
  h.app->set_close_requested_hook([&](const std::string& label) {
    asked = label == "main";
    return false;
  });
  EXPECT_EQ(call("window|close"), ok("null"));
  EXPECT_TRUE(asked);
  ASSERT_NE(h.app->get_window("main"), nullptr);  // the hook kept it open
  h.app->set_close_requested_hook([](const std::string&) { return true; });
  EXPECT_EQ(call("window|close"), ok("null"));
  EXPECT_EQ(h.app->get_window("main"), nullptr);
}

}  // namespace
}  // namespace bridge_test
