// "register", "is_registered" and "unregister" through the bridge: on Linux in a test
// home's XDG folders, read back by xdg-mime; the access rules refuse them to pages.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "harbor/bridge/bridge.h"
#include "harbor/plugins/deep_link.h"
#include "quorvane/context/access_rules.h"
#include "quorvane/context/access_table.h"
#include "harbor/plugins/opener.h"
#include "unit/plugins/plugin_harness.h"

namespace plugin_test {
namespace {

namespace fs = std::filesystem;

TEST(PluginCommandTables, EveryHandledNameIsACommandOfTheAccessTables) {
  using quorvane::access_table::find_module;
  for (const auto& [name, handled] : {std::pair{"deep-link", harbor::plugins::deep_link_commands()},
                                      std::pair{"opener", harbor::plugins::opener_commands()}}) {
    const auto* module = find_module(name);
    ASSERT_NE(module, nullptr) << name;
    std::set<std::string_view> listed(module->commands.begin(), module->commands.end());
    std::set<std::string_view> dispatched;
    for (const auto& entry : handled) dispatched.insert(entry.name);
    EXPECT_EQ(dispatched, listed) << name;
  }
}

TEST(PluginAccess, PagesGetOnlyGetCurrentAndOpenUrl) {
  harbor::ApplicationContext context = PluginHarness::default_context();
  context.access_rules = quorvane::build_access_rules();
  context.config.build.frontend_dist = harbor::FrontendLocation{harbor::support::Url::parse("http://local.test/").value()};
  context.config.plugins.insert_plugin_setting("deep-link", JsonValue::parse(R"({"desktop": {"schemes": ["quorvane"]}})"));
  auto owned = std::make_unique<platform::TestBackend>();
  auto* backend = owned.get();
  auto app = std::make_shared<harbor::Application>(std::move(context), "0123456789abcdefghij", std::move(owned));
  harbor::ApplicationHandle handle(app);
  ASSERT_TRUE(bridge::install_bridge(handle, bridge::make_rule_store_gate(app->context())));
  for (auto plugin : {harbor::plugins::init_deep_link_plugin(), harbor::plugins::init_opener_plugin(true)})
    ASSERT_TRUE(handle.register_plugin(std::move(plugin)));
  harbor::WindowSettings settings;
  settings.label = "main";
  auto window = app->create_window(settings);
  ASSERT_TRUE(window);
  auto& view = dynamic_cast<platform::TestWindow*>(window.value()->native())->test_webview();

  // The local page (the front-end location) calls as the application's own pages do.
  auto call = [&](const std::string& key, const JsonValue& payload) -> Outcome {
    const std::string text = payload.dump();
    platform::SchemeRequest request;
    request.method = "POST";
    request.url = "ipc://localhost/" + bridge_test::percent_encode(key);
    request.headers = {{"Content-Type", "application/json"}, {"Origin", "http://local.test"},
                       {std::string(bridge::kCallKeyHeader), app->call_key()},
                       {std::string(bridge::kCallbackHeader), "1"}, {std::string(bridge::kErrorHeader), "2"}};
    request.body.assign(text.begin(), text.end());
    auto answered = std::make_shared<std::promise<platform::SchemeResponse>>();
    auto future = answered->get_future();
    view.scheme_request("ipc", std::move(request), [answered](platform::SchemeResponse r) { answered->set_value(std::move(r)); });
    for (int i = 0; i < 2000 && future.wait_for(std::chrono::milliseconds(10)) != std::future_status::ready; ++i)
      backend->run([] {});
    if (future.wait_for(std::chrono::seconds(0)) != std::future_status::ready) return {"none", nullptr};
    auto response = future.get();
    return {*bridge_test::header(response, bridge::kOutcomeHeader), JsonValue::parse(response.body)};
  };
  for (const char* command : {"register", "unregister", "is_registered"}) {
    const std::string key = std::string("plugin:deep-link|") + command;
    EXPECT_EQ(call(key, {{"protocol", "quorvane"}}), (Outcome{"error", "Command " + key + " not allowed by ACL"}));
  }
  for (const char* key : {"plugin:opener|open_path", "plugin:opener|reveal_item_in_dir"})
    EXPECT_EQ(call(key, {{"path", "/"}, {"paths", JsonValue::array()}}),
              (Outcome{"error", "Command " + std::string(key) + " not allowed by ACL"}));
  EXPECT_EQ(call("plugin:deep-link|get_current", JsonValue::object()).first, "ok");
  // The scope of open_url: the application's own origins only.
  EXPECT_EQ(call("plugin:opener|open_url", {{"url", "https://example.com/"}}),
            (Outcome{"error", "Not allowed to open url https://example.com/"}));
  EXPECT_EQ(call("plugin:opener|open_url", {{"url", "mailto:a@b.test"}}),
            (Outcome{"error", "Not allowed to open url mailto:a@b.test"}));
  EXPECT_EQ(call("plugin:opener|open_url", {{"url", "https://app.quorvane.com/x"}, {"with", "firefox"}}),
            (Outcome{"error", "Not allowed to open url https://app.quorvane.com/x with firefox"}));
}

#ifndef _WIN32

std::string run(const std::string& command) {
  std::string out;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[512];
    while (fgets(buffer, sizeof buffer, pipe)) out += buffer;
    pclose(pipe);
  }
  while (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

std::string read_text(const fs::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

class XdgRegistration : public ::testing::Test {
 protected:
  void SetUp() override {
    home = fs::temp_directory_path() / ("harbor-xdg-" + std::to_string(::getpid()));
    fs::remove_all(home);
    fs::create_directories(home / "config");
    // Another handler's line stays where it is.
    std::ofstream(home / "config" / "mimeapps.list") << "[Default Applications]\ntext/plain=editor.desktop;\n";
    setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
    h.open_window();
    h.register_plugins();
    for (const char* key : {"plugin:deep-link|register", "plugin:deep-link|unregister", "plugin:deep-link|is_registered"})
      h.gate->granted.insert(key);
  }
  void TearDown() override { fs::remove_all(home); }

  Outcome command(const char* name, const char* scheme) {
    return h.call_and_wait(std::string("plugin:deep-link|") + name, {{"protocol", scheme}});
  }
  std::string xdg_default(const std::string& scheme) {
    return run("XDG_DATA_HOME='" + (home / "data").string() + "' XDG_CONFIG_HOME='" + (home / "config").string() +
               "' xdg-mime query default x-scheme-handler/" + scheme + " 2>/dev/null");
  }
  fs::path entry(const std::string& scheme) { return home / "data" / "applications" / ("com.quorvane.app-handler-" + scheme + ".desktop"); }

  fs::path home;
  PluginHarness h;
};

TEST_F(XdgRegistration, RoundTrip) {
  EXPECT_EQ(command("is_registered", "qvtest"), (Outcome{"ok", false}));
  EXPECT_EQ(command("unregister", "qvtest"), (Outcome{"ok", nullptr}));  // never registered: no error

  ASSERT_EQ(command("register", "qvtest"), (Outcome{"ok", nullptr}));
  EXPECT_EQ(command("is_registered", "qvtest"), (Outcome{"ok", true}));
  EXPECT_EQ(xdg_default("qvtest"), "com.quorvane.app-handler-qvtest.desktop");
  const std::string desktop = read_text(entry("qvtest"));
  const std::string exe = fs::read_symlink("/proc/self/exe").string();
  EXPECT_NE(desktop.find("Exec=\"" + exe + "\" %u\n"), std::string::npos) << desktop;
  EXPECT_NE(desktop.find("MimeType=x-scheme-handler/qvtest;\n"), std::string::npos) << desktop;
  EXPECT_NE(desktop.find("Name=URL:com.quorvane.app protocol\n"), std::string::npos) << desktop;
  EXPECT_NE(read_text(home / "config" / "mimeapps.list").find("text/plain=editor.desktop;"), std::string::npos);
  EXPECT_EQ(command("is_registered", "other"), (Outcome{"ok", false}));

  // The program moved: the entry names another executable until register runs again.
  {
    std::string moved = desktop;
    moved.replace(moved.find(exe), exe.size(), "/opt/old/quorvane");
    std::ofstream(entry("qvtest")) << moved;
  }
  EXPECT_EQ(command("is_registered", "qvtest"), (Outcome{"ok", false}));
  ASSERT_EQ(command("register", "qvtest"), (Outcome{"ok", nullptr}));
  EXPECT_EQ(command("is_registered", "qvtest"), (Outcome{"ok", true}));

  ASSERT_EQ(command("unregister", "qvtest"), (Outcome{"ok", nullptr}));
  EXPECT_EQ(command("is_registered", "qvtest"), (Outcome{"ok", false}));
  EXPECT_FALSE(fs::exists(entry("qvtest")));
  EXPECT_EQ(xdg_default("qvtest"), "");
  EXPECT_NE(read_text(home / "config" / "mimeapps.list").find("text/plain=editor.desktop;"), std::string::npos);
}

TEST_F(XdgRegistration, ABadNameWritesNothing) {
  EXPECT_EQ(command("register", "../../evil").first, "error");
  EXPECT_EQ(command("register", "x\nExec=/bin/sh").first, "error");
  EXPECT_FALSE(fs::exists(home / "data"));
  EXPECT_EQ(read_text(home / "config" / "mimeapps.list"), "[Default Applications]\ntext/plain=editor.desktop;\n");
}

TEST_F(XdgRegistration, AnotherDefaultHandlerMeansNotRegistered) {
  ASSERT_EQ(command("register", "qvtest"), (Outcome{"ok", nullptr}));
  std::ofstream(home / "config" / "mimeapps.list") << "[Default Applications]\nx-scheme-handler/qvtest=other.desktop;\n";
  std::ofstream(home / "data" / "applications" / "other.desktop")
      << "[Desktop Entry]\nType=Application\nName=Other\nExec=true %u\nMimeType=x-scheme-handler/qvtest;\n";
  EXPECT_EQ(command("is_registered", "qvtest"), (Outcome{"ok", false}));
  // Unregister leaves another program's default alone and removes our entry.
  ASSERT_EQ(command("unregister", "qvtest"), (Outcome{"ok", nullptr}));
  EXPECT_EQ(xdg_default("qvtest"), "other.desktop");
  EXPECT_FALSE(fs::exists(entry("qvtest")));
}

#endif

}  // namespace
}  // namespace plugin_test
