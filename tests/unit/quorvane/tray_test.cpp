// The tray calls that the application's access rules grant and no module answers.
#include <gtest/gtest.h>

#include "harbor/app/run.h"
#include "quorvane/context/access_table.h"
#include "quorvane/context/build_context.h"
#include "unit/bridge/harness.h"

namespace bridge_test {
namespace {

// With the application's own access rules: each granted tray call passes the access
// decision and finds no module; an origin without a grant is refused first.
TEST(Tray, EveryGrantedCallFindsNoModule) {
  auto context = quorvane::build_application_context(harbor::FrontendAssets{});
  auto backend = std::make_unique<harbor::platform::TestBackend>();
  auto* test_backend = backend.get();
  // The fixed key is what the requests below send back in their call-key header.
  auto app = std::make_shared<harbor::Application>(context, "0123456789abcdefghij", std::move(backend));
  harbor::ApplicationHandle handle(app);
  ASSERT_TRUE(harbor::install_core(handle, bridge::make_rule_store_gate(app->context())));
  harbor::WindowSettings settings;
  settings.label = "main";
  auto window = app->create_window(settings);
  ASSERT_TRUE(window);
  // Casting to a reference throws std::bad_cast if the native window is of another type, so the
  // test cannot go on with a null view.
  auto& view = dynamic_cast<harbor::platform::TestWindow*>(window.value()->native())->test_webview();

  // Sends one command the way a page would, as a POST to the ipc scheme, and returns the parsed
  // answer.
  auto call = [&](const std::string& key, const std::string& origin) {
    Harness::Call c{key, {'{', '}'}};
    c.origin = origin;
    platform::SchemeRequest request;
    request.method = "POST";
    // The key contains a "|", which may not stand unescaped in a URL path.
    request.url = "ipc://localhost/" + percent_encode(key);
    request.headers = {{"Content-Type", "application/json"},
                       {"Origin", origin},
                       {std::string(bridge::kCallKeyHeader), app->call_key()},
                       {std::string(bridge::kCallbackHeader), "1"},
                       {std::string(bridge::kErrorHeader), "2"}};
    request.body = c.body;
    std::optional<platform::SchemeResponse> answer;
    view.scheme_request("ipc", std::move(request), [&](platform::SchemeResponse r) { answer = std::move(r); });
    // The answer may arrive only once the loop has run, so the loop is driven here before the
    // result is read. The callback writes to a local, which must still exist at that moment.
    test_backend->run([] {});
    // A request nobody answered becomes a text of its own, so it cannot pass for either expected
    // refusal.
    return answer ? JsonValue::parse(answer->body) : JsonValue("<no answer>");
  };
  // Pins the size of the table, as the loop below would pass without checking anything if the
  // table were empty.
  ASSERT_EQ(std::size(quorvane::access_table::kTrayCommands), 16u);
  for (std::string_view command : quorvane::access_table::kTrayCommands)
    EXPECT_EQ(call("plugin:tray|" + std::string(command), "http://localhost:3000"), "plugin tray not found") << command;
  // The same command from an origin without a grant gets the access error and not the
  // missing-plugin one, which shows that access is decided before a module is looked up.
  EXPECT_EQ(call("plugin:tray|new", "http://elsewhere.test"), "Command plugin:tray|new not allowed by ACL");
}

}  // namespace
}  // namespace bridge_test
