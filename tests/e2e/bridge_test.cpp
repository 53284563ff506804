// The page bridge in real WebKit pages: a remote page of an allowed origin on the custom
// protocol, the same page with the protocol blocked by its content-security policy (the
// posted-message fallback), and a local page (the front-end location). Each page runs the
// same suite and reports its results through the bridge; the cases read them.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "gui_support.h"
#include "harbor/acl/rule_store.h"
#include "harbor/bridge/bridge.h"
#include "harbor/platform/backend.h"
#include "local_http_server.h"

namespace harbor::e2e {
namespace {

std::string read_suite() {
  std::ifstream in(HARBOR_E2E_PAGES_DIR "/bridge_suite.js");
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string page(const std::string& head) {
  return "<!doctype html><html><head><title>bridge</title>" + head + "</head><body><script>" + read_suite() +
         "</script></body></html>";
}

// Pages of the front-end location are local; remote pages are granted only from `remote`.
class E2eGate final : public bridge::AccessGate {
 public:
  E2eGate(support::Url base, std::string remote) : m_remote(std::move(remote)) {
    m_origins.base_url = std::move(base);
    m_origins.custom_protocols = {"harbor", "ipc"};
  }
  acl::ExecutionOrigin classify(const support::Url& page) const override { return acl::classify_page_url(page, m_origins); }
  bridge::AccessDecision decide(std::string_view key, std::string_view, std::string_view,
                                const acl::ExecutionOrigin& origin) const override {
    bridge::AccessDecision d;
    const bool granted = key.starts_with("plugin:probe|") || key.starts_with("plugin:event|") || key == "plugin:app|version";
    const bool allowed_origin = origin.local || (origin.url && origin.url->origin() == m_remote);
    if (granted && allowed_origin && key != "plugin:probe|echo|extra")
      d.grants = std::make_shared<const std::vector<acl::CommandGrant>>();
    return d;
  }

 private:
  acl::OriginContext m_origins;
  std::string m_remote;
};

struct Reports {
  std::map<std::string, JsonValue> by_page;
  int exit_code = -1;
};

bool probe(bridge::Invoke& invoke, Reports& reports, int expected_pages) {
  const std::string& c = invoke.command;
  if (c == "echo") {
    invoke.resolve(invoke.body);
  } else if (c == "raw_of_size" || c == "json_of_size") {
    auto size = invoke.u32_arg("size");
    if (!size) return invoke.reject(size.error().message), true;
    if (c == "raw_of_size") invoke.resolve(bridge::Bytes(*size, 9));
    else invoke.resolve(JsonValue::array({std::string(*size - 4, 'x')}));
  } else if (c == "stream") {
    auto channel = invoke.channel_arg("channel");
    if (!channel) return invoke.reject(channel.error().message), true;
    (*channel)->send(JsonValue("a"));
    (*channel)->send(bridge::Bytes(2000, 1));  // the fetch route
    (*channel)->send(JsonValue{{"b", 2}});
    (*channel)->close();
    invoke.resolve(JsonValue(nullptr));
  } else if (c == "report") {
    reports.by_page[invoke.arg("page")->get<std::string>()] = *invoke.arg("results");
    invoke.resolve(JsonValue(nullptr));
    if (static_cast<int>(reports.by_page.size()) == expected_pages) (void)invoke.app.exit(0);
  } else {
    return false;
  }
  return true;
}

class BridgeInPages : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    prepare_engine_environment();
    use_fresh_data_home("bridge");
    s_reports = new Reports;
    run_once();
  }
  static void TearDownTestSuite() { delete s_reports; }

  static void run_once() {
    LocalHttpServer remote({{"/remote", page("")},
                            {"/blocked", page("<meta http-equiv=\"Content-Security-Policy\" content=\"connect-src 'self'\">")}});
    LocalHttpServer local({{"/local", page("")}});
    auto backend = platform::make_backend();
    ASSERT_TRUE(backend) << backend.error().message;
    ApplicationContext context;
    context.config.identifier = "com.quorvane.e2e";
    context.config.version = "0.1.7";
    auto base = support::Url::parse(local.origin() + "/").value();
    context.config.build.frontend_dist = FrontendLocation{base};
    auto app = std::make_shared<Application>(std::move(context), "e2e-call-key-000000", std::move(backend).value());
    ApplicationHandle handle(app);
    ASSERT_TRUE(bridge::install_bridge(handle, std::make_shared<E2eGate>(base, remote.origin())));
    bridge::Bridge::of(handle).register_module("probe", [](bridge::Invoke& invoke) { return probe(invoke, *s_reports, 3); });

    RunLimit limit(app->backend(), std::chrono::seconds(40));
    s_reports->exit_code = app->backend().run([&] {
      const std::vector<std::pair<std::string, std::string>> windows = {
          {"main", remote.origin() + "/remote"}, {"blocked", remote.origin() + "/blocked"}, {"local", local.origin() + "/local"}};
      for (const auto& [label, url] : windows) {
        WindowSettings settings;
        settings.label = label;
        settings.title = "bridge " + label;
        settings.width = 320;
        settings.height = 240;
        settings.url = WindowUrl{support::Url::parse(url).value()};
        auto window = app->create_window(settings);
        ASSERT_TRUE(window) << window.error().message;
      }
    });
  }

  static const JsonValue& results(const std::string& page) {
    static const JsonValue none;
    auto it = s_reports->by_page.find(page);
    return it == s_reports->by_page.end() ? none : it->second;
  }
  static Reports* s_reports;
};

Reports* BridgeInPages::s_reports = nullptr;

TEST_F(BridgeInPages, EveryPageReported) {
  EXPECT_EQ(s_reports->exit_code, 0);
  for (const char* p : {"/remote", "/blocked", "/local"}) EXPECT_TRUE(results(p).is_object()) << p;
}

TEST_F(BridgeInPages, RoundTripsOnBothTransports) {
  for (const char* p : {"/remote", "/blocked", "/local"}) {
    SCOPED_TRACE(p);
    const JsonValue& r = results(p);
    EXPECT_EQ(r.value("present", false), true);
    EXPECT_EQ(r.value("pattern", ""), "brownfield");
    EXPECT_EQ(r["json"], (JsonValue{{"a", 1}, {"s", "x"}}));
    EXPECT_EQ(r["empty"], JsonValue::object());
    EXPECT_EQ(r["raw"], JsonValue::array({1, 2, 255}));
    EXPECT_EQ(r["rawLarge"], 5000);
    EXPECT_EQ(r["jsonLarge"], 12000);
    EXPECT_EQ(r["version"], "0.1.7");
    EXPECT_EQ(r["thirdPart"], (JsonValue{{"rejected", "Command plugin:probe|echo|extra not allowed by ACL"}}));
    EXPECT_EQ(r["fetchNeverRefused"], (JsonValue{{"rejected", "data not found"}}));
  }
}

TEST_F(BridgeInPages, ABlockedProtocolSwitchesToPostedMessagesOnce) {
  EXPECT_EQ(results("/blocked")["warnings"], 1);
  EXPECT_EQ(results("/remote")["warnings"], 0);
}

TEST_F(BridgeInPages, ModuleLessKeysAreRefusedForRemotePagesOnly) {
  const JsonValue refused{{"rejected", "Command nothing_here not allowed by ACL"}};
  EXPECT_EQ(results("/remote")["moduleLess"], refused);
  EXPECT_EQ(results("/blocked")["moduleLess"], refused);
  EXPECT_EQ(results("/local")["moduleLess"], (JsonValue{{"rejected", "Command nothing_here not found"}}));
}

TEST_F(BridgeInPages, TwoListenersAreEachCalledWithTheirOwnId) {
  for (const char* p : {"/remote", "/blocked"}) {
    SCOPED_TRACE(p);
    const JsonValue& events = results(p)["events"];
    ASSERT_TRUE(events.contains("ids")) << events;
    const JsonValue& ids = events["ids"];
    EXPECT_NE(ids[0], ids[1]);
    const JsonValue payload{{"n", 1}};
    EXPECT_EQ(events["got"], (JsonValue{{"first", ids[0], payload}, {"second", ids[1], payload}}));
    EXPECT_EQ(results(p)["illegalName"],
              (JsonValue{{"rejected", "only alphanumeric, '-', '/', ':', '_' permitted for event names: bad name"}}));
  }
}

TEST_F(BridgeInPages, ChannelMessagesKeepTheirIndices) {
  const JsonValue expected = JsonValue::array({{{"index", 0}, {"size", 3}},
                                               {{"index", 1}, {"size", 2000}},
                                               {{"index", 2}, {"size", 7}},
                                               {{"end", true}, {"index", 3}}});
  EXPECT_EQ(results("/remote")["channel"], expected);
  EXPECT_EQ(results("/blocked")["channel"], expected);
}

}  // namespace
}  // namespace harbor::e2e
