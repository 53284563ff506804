// What every window's web view is given: the page scripts in order with the run's key,
// the two protocols, and the first page.
#include <gtest/gtest.h>

#include "harbor/bridge/page_scripts.h"
#include "harbor/platform/protocol_address.h"
#include "unit/bridge/harness.h"

namespace bridge_test {
namespace {

harbor::ApplicationContext context_with_frontend() {
  auto context = Harness::default_context();
  context.config.build.frontend_dist = harbor::FrontendLocation{harbor::support::Url::parse("https://app.example.test/").value()};
  return context;
}

TEST(WebViewOptions, PageScriptsInOrderWithTheCallKey) {
  Harness h(context_with_frontend());
  ASSERT_TRUE(h.app->register_plugin(*h.handle, harbor::make_plugin("demo-plugin", {}, {"/* plugin script */"})));
  auto& view = h.open_window();
  const auto& scripts = view.options().init_scripts;
  ASSERT_EQ(scripts.size(), 6u);
  EXPECT_EQ(scripts[0], bridge::page_scripts::init);
  // The combined script: pattern record, ipc, core members, events; no prototype freezing.
  const std::string& combined = scripts[1];
  const auto pattern = combined.find("__harborMode"), ipc = combined.find("'ipc'"),
             core = combined.find("define('invoke'"), events = combined.find("__harborEventBus");
  ASSERT_NE(pattern, std::string::npos);
  EXPECT_LT(pattern, ipc);
  EXPECT_LT(ipc, core);
  EXPECT_LT(core, events);
  EXPECT_EQ(combined.find("Object.freeze(Object.prototype)"), std::string::npos);
  EXPECT_EQ(combined.find("__HARBOR_PROTOCOL"), std::string::npos);
  const auto form = harbor::platform::protocol_address_form(false);
  EXPECT_NE(combined.find("return \"" + form.prefix + "\" + protocol + \"" + form.suffix + "\" + encodeURIComponent(path)"),
            std::string::npos);
  // Only the transport script carries the key.
  EXPECT_EQ(combined.find(h.app->call_key()), std::string::npos);
  EXPECT_NE(scripts[2].find("var callKey = \"" + h.app->call_key() + "\";"), std::string::npos);
  // The modules' page scripts (the path module's separator and delimiter), then the plugins'.
  EXPECT_NE(scripts[3].find("delimiter"), std::string::npos);
  // The drag region after the modules' scripts, before the plugins'.
  EXPECT_EQ(scripts[4], bridge::page_scripts::grip);
  EXPECT_EQ(scripts[5], "/* plugin script */");

  EXPECT_TRUE(view.options().schemes.count("ipc"));
  EXPECT_TRUE(view.options().schemes.count("harbor"));
  EXPECT_TRUE(view.options().on_posted_message);
  EXPECT_EQ(view.options().initial_url, "https://app.example.test/");
}

TEST(WebViewOptions, FreezingThePrototypeComesFirstWhenAskedFor) {
  auto context = context_with_frontend();
  context.config.app.freeze_prototype = true;
  Harness h(std::move(context));
  const std::string& combined = h.open_window().options().init_scripts[1];
  EXPECT_EQ(combined.find(bridge::page_scripts::freeze), 0u);
}

}  // namespace
}  // namespace bridge_test
