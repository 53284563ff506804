// The plugins' tables against the access tables, and the client's access rules refusing
// the registration commands to pages.
#include <gtest/gtest.h>

#include <future>
#include <set>

#include "harbor/app/run.h"
#include "harbor/bridge/bridge.h"
#include "harbor/plugins/deep_link.h"
#include "harbor/plugins/opener.h"
#include "quorvane/context/access_rules.h"
#include "quorvane/context/access_table.h"
#include "unit/plugins/plugin_harness.h"

namespace plugin_test {
namespace {

// Compares the two name sets for equality, so it fails in both directions: a handled command the
// access tables do not list, and a listed command the plugin does not handle.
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

// Sends real requests through the ipc scheme of a test window, with the application's own rules in
// force. The two refusals differ in text: "not allowed by ACL" means no grant matched, "Not
// allowed to open url" means the command was granted but its scope refused the address.
TEST(PluginAccess, PagesGetOnlyGetCurrentAndOpenUrl) {
  harbor::ApplicationContext context = PluginHarness::default_context();
  context.access_rules = quorvane::build_access_rules();
  context.config.build.frontend_dist = harbor::FrontendLocation{harbor::support::Url::parse("http://local.test/").value()};
  context.config.plugins.insert_plugin_setting("deep-link", JsonValue::parse(R"({"desktop": {"schemes": ["quorvane"]}})"));
  auto owned = std::make_unique<platform::TestBackend>();
  // The raw pointer is taken before ownership moves into the application, and is used later to
  // drive the backend.
  auto* backend = owned.get();
  auto app = std::make_shared<harbor::Application>(std::move(context), "0123456789abcdefghij", std::move(owned));
  harbor::ApplicationHandle handle(app);
  // The gate is built from app->context() because the local context has already been moved from.
  ASSERT_TRUE(harbor::install_core(handle, bridge::make_rule_store_gate(app->context())));
  for (auto plugin : {harbor::plugins::init_deep_link_plugin(), harbor::plugins::init_opener_plugin(true)})
    ASSERT_TRUE(handle.register_plugin(std::move(plugin)));
  harbor::WindowSettings settings;
  // The rules grant commands to the window "main" only; with another label the calls expected to
  // succeed would be refused.
  settings.label = "main";
  auto window = app->create_window(settings);
  ASSERT_TRUE(window);
  auto& view = dynamic_cast<platform::TestWindow*>(window.value()->native())->test_webview();

  // The local page (the front-end location) calls as the application's own pages do.
  auto call = [&](const std::string& key, const JsonValue& payload) -> Outcome {
    const std::string text = payload.dump();
    platform::SchemeRequest request;
    request.method = "POST";
    // The key holds ':' and '|', so it is percent-encoded to travel as one path segment.
    request.url = "ipc://localhost/" + bridge_test::percent_encode(key);
    request.headers = {{"Content-Type", "application/json"}, {"Origin", "http://local.test"},
                       {std::string(bridge::kCallKeyHeader), app->call_key()},
                       {std::string(bridge::kCallbackHeader), "1"}, {std::string(bridge::kErrorHeader), "2"}};
    request.body.assign(text.begin(), text.end());
    // The callback shares ownership of the promise, so an answer that arrives after the wait was
    // given up still finds it alive.
    auto answered = std::make_shared<std::promise<platform::SchemeResponse>>();
    auto future = answered->get_future();
    view.scheme_request("ipc", std::move(request), [answered](platform::SchemeResponse r) { answered->set_value(std::move(r)); });
    // Gives the backend a turn between waits of 10 ms, at most 2000 times, which is about 20
    // seconds.
    for (int i = 0; i < 2000 && future.wait_for(std::chrono::milliseconds(10)) != std::future_status::ready; ++i)
      backend->run([] {});
    // Without an answer the outcome is "none", which equals no expected value, so the test fails
    // instead of blocking in get().
    if (future.wait_for(std::chrono::seconds(0)) != std::future_status::ready) return {"none", nullptr};
    auto response = future.get();
    return {*bridge_test::header(response, bridge::kOutcomeHeader), JsonValue::parse(response.body)};
  };
  for (const char* command : {"register", "unregister", "is_registered"}) {
    const std::string key = std::string("plugin:deep-link|") + command;
    EXPECT_EQ(call(key, {{"protocol", "quorvane"}}), (Outcome{"error", "Command " + key + " not allowed by ACL"}));
  }
  // One payload carries both "path" and "paths", so it serves both commands.
  for (const char* key : {"plugin:opener|open_path", "plugin:opener|reveal_item_in_dir"})
    EXPECT_EQ(call(key, {{"path", "/"}, {"paths", JsonValue::array()}}),
              (Outcome{"error", "Command " + std::string(key) + " not allowed by ACL"}));
  // Only the outcome is compared; the returned value is left open.
  EXPECT_EQ(call("plugin:deep-link|get_current", JsonValue::object()).first, "ok");
  // The scope of open_url: the application's own origins only.
  EXPECT_EQ(call("plugin:opener|open_url", {{"url", "https://example.com/"}}),
            (Outcome{"error", "Not allowed to open url https://example.com/"}));
  EXPECT_EQ(call("plugin:opener|open_url", {{"url", "mailto:a@b.test"}}),
            (Outcome{"error", "Not allowed to open url mailto:a@b.test"}));
  // Here the address is within an allowed origin, but the scope entries hold a url and no program,
  // so asking for "firefox" is refused.
  EXPECT_EQ(call("plugin:opener|open_url", {{"url", "https://app.quorvane.com/x"}, {"with", "firefox"}}),
            (Outcome{"error", "Not allowed to open url https://app.quorvane.com/x with firefox"}));
}

}  // namespace
}  // namespace plugin_test
