// The page bridge in real WebKit pages: a remote page of an allowed origin on the custom
// protocol, the same page with the protocol blocked by its content-security policy (the
// posted-message fallback), and a local page (the front-end location). Each page runs the
// same suite and reports its results through the bridge; the cases read them.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "gui_support.h"
#include "harbor/acl/rule_store.h"
#include "harbor/app/run.h"
#include "harbor/bridge/bridge.h"
#include "harbor/platform/backend.h"
#include "local_http_server.h"

namespace harbor::e2e {
namespace {

std::string read_page_file(const std::string& name) {
  std::ifstream in(HARBOR_E2E_PAGES_DIR "/" + name);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string page(const std::string& head, const std::string& body = "", const std::string& suite = "bridge_suite.js") {
  return "<!doctype html><html><head><title>bridge</title>" + head + "</head><body>" + body + "<script>" +
         read_page_file(suite) + "</script></body></html>";
}

std::string script_page(const std::string& script) {
  return "<!doctype html><html><head><title>bridge</title></head><body><script>" + script + "</script></body></html>";
}

const char* const kBlockedHead = "<meta http-equiv=\"Content-Security-Policy\" content=\"connect-src 'self'\">";
// An element named "ipc" shadows any global of that name the page's scripts look up late.
const char* const kNamedFrame = "<iframe id=\"named\" name=\"ipc\" src=\"/sink\"></iframe>";
const char* const kSink = "<!doctype html><script>window.received = []; window.addEventListener('message', "
                          "function (e) { window.received.push(String(e.data)); });</script>";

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
  int marks = 0;   // calls of plugin:probe|mark, which only the keyless frame makes
  int silent = 0;  // runs of a handler that never answers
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
    for (const bridge::BridgeBody& body : {bridge::BridgeBody(JsonValue("a")), bridge::BridgeBody(bridge::Bytes(2000, 1)),
                                           bridge::BridgeBody(JsonValue{{"b", 2}})})  // the second by the fetch route
      if (auto sent = (*channel)->send(body); !sent) return invoke.reject(sent.error().message), true;
    (*channel)->close();
    invoke.resolve(JsonValue(nullptr));
  } else if (c == "mark") {
    ++reports.marks;
    invoke.resolve(JsonValue("marked"));
  } else if (c == "silent") {
    ++reports.silent;  // lets go of its resolver without answering
  } else if (c == "kind") {
    invoke.resolve(JsonValue(invoke.body.is_raw() ? "raw:" + std::to_string(invoke.body.raw().size()) : "json"));
  } else if (c == "proto") {
    invoke.resolve(JsonValue::parse(R"({"__proto__": {"admin": true}, "n": 1})"));
  } else if (c == "stash") {
    // Channel data the page never fetches.
    auto& queue = bridge::Bridge::of(invoke.app).channel_data();
    for (int i = 0; i < 3; ++i) (void)queue.push(invoke.webview_label, JsonValue("stashed for " + invoke.webview_label));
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
    // Another origin, for the frame without the call key.
    LocalHttpServer frames({{"/frame", script_page(read_page_file("hostile_frame.js"))}});
    LocalHttpServer local({{"/local", page("")},
                           {"/after", script_page(R"(
      (async function () {
        const B = window.__harborBridge, seen = [];
        for (const id of ['0', '1', '2']) {
          try {
            seen.push(await B.invoke('plugin:__harbor-channel-store|fetch', null, { headers: { 'Harbor-Data-Id': id } }));
          } catch (e) {
            seen.push(e);
          }
        }
        await B.invoke('plugin:probe|report', { page: '/after', results: { fetched: seen } });
      })();)")}});
    LocalHttpServer remote(
        {{"/remote", page("")},
         {"/blocked", page(kBlockedHead)},
         {"/top", page("", kNamedFrame + std::string("<iframe src=\"") + frames.origin() + "/frame\"></iframe>",
                       "hostile_suite.js")},
         {"/hostile-blocked", page(kBlockedHead, kNamedFrame, "hostile_suite.js")},
         {"/sink", kSink},
         {"/stash", script_page("window.__harborBridge.invoke('plugin:probe|stash').then(function () { location.href = '" +
                                local.origin() + "/after'; });")}});
    auto backend = platform::make_backend();
    ASSERT_TRUE(backend) << backend.error().message;
    ApplicationContext context;
    context.config.identifier = "com.quorvane.e2e";
    context.config.version = "0.1.7";
    auto base = support::Url::parse(local.origin() + "/").value();
    context.config.build.frontend_dist = FrontendLocation{base};
    auto app = std::make_shared<Application>(std::move(context), "e2e-call-key-000000", std::move(backend).value());
    ApplicationHandle handle(app);
    ASSERT_TRUE(install_core(handle, std::make_shared<E2eGate>(base, remote.origin())));
    bridge::Bridge::of(handle).register_module("probe", [](bridge::Invoke& invoke) { return probe(invoke, *s_reports, 6); });

    RunLimit limit(app->backend(), std::chrono::seconds(50));
    s_reports->exit_code = app->backend().run([&] {
      const std::vector<std::pair<std::string, std::string>> windows = {
          {"main", remote.origin() + "/remote"},       {"blocked", remote.origin() + "/blocked"},
          {"local", local.origin() + "/local"},        {"hostile", remote.origin() + "/top"},
          {"hostile-blocked", remote.origin() + "/hostile-blocked"}, {"stash", remote.origin() + "/stash"}};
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
  for (const char* p : {"/remote", "/blocked", "/local", "/top", "/hostile-blocked", "/after"})
    EXPECT_TRUE(results(p).is_object()) << p;
}

// The two hostile pages: /top on the custom protocol, with a keyless frame of another
// origin inside; /hostile-blocked on posted messages.
TEST_F(BridgeInPages, AFrameWithoutTheKeyGetsNothingOnAnyRoute) {
  const JsonValue& frame = results("/top")["frame"];
  ASSERT_TRUE(frame.is_object()) << frame;
  EXPECT_EQ(frame["bridge"], "undefined");
  EXPECT_EQ(frame["handler"], true);  // WebKit gives every frame the posting interface: it tried it
  EXPECT_EQ(frame["parent"], "SecurityError");
  for (const JsonValue& f : frame["fetches"]) EXPECT_EQ(f[1], "pending") << f;
  EXPECT_EQ(s_reports->marks, 0);  // no call of the frame ran, though its messages count as the top page's
  EXPECT_EQ(results("/top")["wrongKey"], "pending");
}

TEST_F(BridgeInPages, HostilePayloadsAreRefusedAndTheHostLives) {
  for (const char* p : {"/top", "/hostile-blocked"}) {
    SCOPED_TRACE(p);
    const JsonValue& r = results(p);
    EXPECT_EQ(r["together"], 3);
    EXPECT_EQ(r["keyToNamedFrame"], 0);  // the call key never went to the frame named "ipc"
    EXPECT_EQ(r["badHeader"], (JsonValue{{"error", "TypeError"}, {"leftBehind", 0}}));
    EXPECT_EQ(r["arrays"], (JsonValue{"raw:3", "json"}));
    EXPECT_EQ(r["notBytes"], (JsonValue{{"rejected", "TypeError: an array payload must hold bytes (integers from 0 to 255)"}}));
    EXPECT_EQ(r["silent"], (JsonValue{{"rejected", "command plugin:probe|silent ended without an answer"}}));
    ASSERT_TRUE(r["listenFails"].contains("rejected")) << r["listenFails"];
    EXPECT_TRUE(r["listenFails"]["rejected"].get<std::string>().starts_with("the page could not register the listener: "))
        << r["listenFails"];
  }
  // Too deep: the protocol answers the decoding error; a posted message is only reported in
  // the page's console, as any posted text that does not decode.
  EXPECT_EQ(results("/top")["deep"], (JsonValue{{"settled", "JSON nested deeper than 128 levels"}}));
  EXPECT_EQ(results("/hostile-blocked")["deep"], "pending");
  EXPECT_EQ(s_reports->silent, 2);  // once per page: a call the host received is never sent again
  EXPECT_EQ(results("/hostile-blocked")["warnings"], 1);
  EXPECT_EQ(results("/top")["warnings"], 0);
  EXPECT_EQ(results("/top")["tooLarge"], (JsonValue{{"rejected", "request body larger than the maximum of 67108864 bytes"}}));
}

TEST_F(BridgeInPages, ProtoMembersAreOwnMembersAndTheListenerTableHasNoPrototype) {
  for (const char* p : {"/top", "/hostile-blocked"}) {
    SCOPED_TRACE(p);
    const JsonValue& proto = results(p)["proto"];
    EXPECT_EQ(proto["listened"],
              (JsonValue::array({{"__proto__", true}, {"constructor", true}, {"toString", true}})));
    EXPECT_EQ(proto["pushWorks"], true);
    EXPECT_EQ(proto["prototypeKeys"], 0);
    EXPECT_EQ(proto["objectKeys"], 0);
    EXPECT_EQ(proto["ownProto"], true);
    EXPECT_EQ(proto["protoValue"], true);
    EXPECT_EQ(proto["plainPrototype"], true);
  }
}

TEST_F(BridgeInPages, ANewPageFindsNoChannelDataOfTheOneBefore) {
  const JsonValue& fetched = results("/after")["fetched"];
  EXPECT_EQ(fetched, (JsonValue{"data not found", "data not found", "data not found"}));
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
