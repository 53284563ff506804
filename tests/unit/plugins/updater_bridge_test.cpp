// The update commands as a page calls them: the check's description with its members in
// order, the download's events on the page channel, and argument faults.
#include <gtest/gtest.h>
#ifndef _WIN32

#include <chrono>
#include <future>

#include "harbor/plugins/plugins.h"
#include "peers/update_peers.h"
#include "unit/bridge/harness.h"

namespace {

using harbor::JsonValue;
using peers::Json;

// Calls the update commands as a page would, over the bridge and against an HTTPS server on this
// machine. SetUp signs a package, publishes a manifest for it, and puts the server's address and
// the public key into the plugin's settings before the harness is built. A call is sent as a
// scheme request and the loop is run until the answer arrives. The rid that check returns is the
// handle download needs, so the commands have to run in that order.
struct UpdaterBridge : ::testing::Test {
  // Declaration order matters: the certificate, server and key are built from dir, and as members
  // they are destroyed before it.
  peers::TempDir dir;
  peers::Certificate certificate{dir};
  peers::Server server{dir, "https", {&certificate}};
  peers::KeyPair key{dir, "release"};
  // Optional because the harness needs a context that holds the server's URL and the public key,
  // which are put together in SetUp.
  std::optional<bridge_test::Harness> h;

  void SetUp() override {
    setenv("SSL_CERT_FILE", certificate.cert.c_str(), 1);
    // 2 + 298 = 300 bytes, the contentLength that the Started event must report.
    const std::string contents = "MZ" + std::string(298, 'p');
    peers::write_text(dir / "package.exe", contents);
    // The signed comment names the same version as the manifest; a different one would make the
    // download fail its version check.
    Json manifest = {{"version", "0.2.0"},
                     {"url", server.url("/package.exe")},
                     {"signature", key.sign(dir / "package.exe", "timestamp:1\tversion:0.2.0")}};
    server.routes({{"/latest.json", {{"body", manifest.dump()}}},
                   {"/package.exe", {{"body_file", (dir / "package.exe").string()}, {"chunks", 3}}}});
    auto context = bridge_test::Harness::default_context();
    context.package.name = "Quorvane";
    // Lower than the manifest's 0.2.0, so check has an update to offer.
    context.package.version = harbor::support::parse_version("0.1.7").value();
    context.config.plugins.insert_plugin_setting(
        "updater", JsonValue{{"endpoints", {server.url("/latest.json")}}, {"pubkey", key.pubkey()}});
    h.emplace(std::move(context));
    // rollback is granted although the plugin has no such command, so the answer tested later is
    // about the missing command and not about a missing grant.
    for (const char* command : {"check", "download", "install", "download_and_install", "rollback"})
      h->gate->granted.insert(std::string("plugin:updater|") + command);
    h->open_window();
    ASSERT_TRUE(h->handle->register_plugin(harbor::plugins::init_updater_plugin()));
  }
  void TearDown() override { unsetenv("SSL_CERT_FILE"); }

  // Sends a call on the custom protocol and waits for the answer from the worker thread.
  std::pair<std::string, std::string> call(const std::string& command, const JsonValue& args) {
    const std::string text = args.dump();
    bridge_test::Harness::Call c{"plugin:updater|" + command, {text.begin(), text.end()}};
    // The callback holds this promise by reference, so call must not return before the answer is
    // in; the wait below has no time limit for that reason.
    std::promise<harbor::platform::SchemeResponse> answer;
    auto future = answer.get_future();
    h->view().scheme_request(std::string(harbor::bridge::kBridgeProtocol), h->protocol_request(c),
                             [&](harbor::platform::SchemeResponse r) { answer.set_value(std::move(r)); });
    while (future.wait_for(std::chrono::milliseconds(10)) != std::future_status::ready) h->drain();
    h->drain();
    auto response = future.get();
    return {*bridge_test::header(response, harbor::bridge::kOutcomeHeader), bridge_test::text_of(response.body)};
  }
};

TEST_F(UpdaterBridge, CheckThenDownloadWithEvents) {
  auto [outcome, body] = call("check", {{"headers", JsonValue::array({JsonValue::array({"X-Test", "1"})})}});
  ASSERT_EQ(outcome, "ok") << body;
  const Json description = Json::parse(body);
  EXPECT_TRUE(body.starts_with(R"({"rid":)")) << body;
  // The raw text is searched because comparing parsed objects would not show the order of the
  // members.
  EXPECT_NE(body.find(R"("currentVersion":"0.1.7","version":"0.2.0","date":null,"body":null,"rawJson":{)"),
            std::string::npos)
      << body;

  // Drops the scripts run so far, so that the ones collected below come from the download.
  h->view().clear_scripts();
  auto [d_outcome, d_body] = call("download", {{"rid", description["rid"]}, {"onEvent", "__CHANNEL__:9"}});
  ASSERT_EQ(d_outcome, "ok") << d_body;
  EXPECT_TRUE(Json::parse(d_body).is_number_unsigned());
  std::vector<std::string> events;
  for (const auto& script : h->view().scripts())
    if (script.find("runCallback(9") != std::string::npos) events.push_back(script);
  // Started, at least one Progress, and Finished. The number of Progress events depends on how the
  // body arrives, so only the minimum is fixed.
  ASSERT_GE(events.size(), 3u);
  EXPECT_NE(events.front().find(R"({"event":"Started","data":{"contentLength":300}})"), std::string::npos) << events.front();
  EXPECT_NE(events.back().find(R"({"event":"Finished"})"), std::string::npos) << events.back();
  // The release's and the call's headers both reach the server.
  EXPECT_EQ(server.requests().back()["headers"]["x-test"], "1");
}

TEST_F(UpdaterBridge, ArgumentAndResourceFaults) {
  // No check has succeeded in this test, so neither rid exists. The install case names 1 and not
  // 2, which shows that the release is looked up before the bytes.
  const std::pair<std::pair<const char*, JsonValue>, std::string> cases[] = {
      {{"download", {{"rid", 77}, {"onEvent", "__CHANNEL__:1"}}}, "The resource id 77 is invalid."},
      {{"install", {{"updateRid", 1}, {"bytesRid", 2}}}, "The resource id 1 is invalid."},
      {{"check", {{"headers", JsonValue::array({JsonValue::array({"Bad Name", "x"})})}}}, "invalid HTTP header name"},
      {{"check", {{"headers", JsonValue::array({JsonValue::array({"X-Ok", "line\nbreak"})})}}}, "failed to parse header value"},
      {{"check", {{"proxy", "not a url"}}}, "Invalid URL: missing-scheme-non-relative-URL"},
  };
  for (const auto& [input, text] : cases) {
    auto [outcome, body] = call(input.first, input.second);
    EXPECT_EQ(outcome, "error") << input.first;
    EXPECT_EQ(Json::parse(body), text) << input.first;
  }
  auto [outcome, body] = call("check", {{"timeout", "soon"}});
  EXPECT_EQ(outcome, "error");
  EXPECT_TRUE(Json::parse(body).get<std::string>().starts_with("invalid args `timeout` for command `check`")) << body;
  auto [none_outcome, none_body] = call("rollback", JsonValue::object());
  EXPECT_EQ(Json::parse(none_body), "Command rollback not found");
}

}  // namespace
#endif
