// The check and the download against a real HTTPS server on loopback (update_server.py),
// with releases signed by the minisign tool.
#include <gtest/gtest.h>
#ifndef _WIN32

#include <cstdlib>

#include "harbor/plugins/updater/updater.h"
#include "peers/update_peers.h"

namespace {

using namespace harbor::plugins::updater;
using harbor::JsonValue;
using peers::Json;
namespace fs = std::filesystem;

// Exercises the updater directly, without the bridge, against loopback servers whose routes each
// test sets. SetUp fills the shared state (public key, endpoints, current version) and the host
// facts; a test changes these, publishes a manifest and calls check. The check goes through the
// endpoints in order and keeps a release, which the Download fixture then passes on to
// download_release. The servers record their requests, so the tests can also prove what was sent
// and where a check stopped. SSL_CERT_FILE is process-wide, so TearDown removes it again.
struct UpdaterHttp : ::testing::Test {
  peers::TempDir dir;
  peers::Certificate certificate{dir};
  peers::Server server{dir, "https", {&certificate}};
  peers::KeyPair key{dir, "release"};
  // Uses dir, so it has to stay declared after it.
  fs::path package = dir / "package.exe";
  std::string contents = "MZ" + std::string(300 - 2, 'p');
  UpdaterState state;
  HostFacts host;

  void SetUp() override {
    // The test's certificate is the client's trust store.
    setenv("SSL_CERT_FILE", certificate.cert.c_str(), 1);
    peers::write_text(package, contents);
    state.settings.pubkey = key.pubkey();
    state.settings.endpoints = {harbor::support::Url::parse(server.url("/latest.json")).value()};
    state.current_version = harbor::support::parse_version("0.1.7").value();
    state.product_name = "Quorvane";
    // Fixed by hand so that results do not depend on the test program's own path; linux here
    // selects the manifest's linux-x86_64 entry.
    host.target = "linux";
    host.executable = "/opt/quorvane/quorvane";
    host.arguments = {"--flag", "two words"};
  }
  void TearDown() override { unsetenv("SSL_CERT_FILE"); }

  // Version and comment are separate parameters so that a test can announce one version and sign
  // for another. The package is signed on every call, so its file must already be written.
  Json manifest(const std::string& version = "0.2.0", const std::string& comment = "timestamp:1\tversion:0.2.0") const {
    return {{"version", version},
            {"notes", "Fixes"},
            {"pub_date", "2024-01-31T12:00:00+01:00"},
            {"platforms", {{"linux-x86_64", {{"url", server.url("/package.exe")}, {"signature", key.sign(package, comment)}}}}}};
  }
  Json page(const Json& body, int status = 200) const { return {{"status", status}, {"body", body.dump()}}; }
  // The order of the paths is the order in which the endpoints are tried.
  void use_endpoints(const std::vector<std::string>& paths) {
    state.settings.endpoints.clear();
    for (const auto& p : paths) state.settings.endpoints.push_back(harbor::support::Url::parse(server.url(p)).value());
  }
  // Has three results: an error, a success holding a null pointer when there is no update, and a
  // success holding the kept release. Test both levels before dereferencing.
  harbor::Result<std::shared_ptr<KeptRelease>> check(CallOptions options = {}) { return check_for_update(state, options, host); }
};

TEST_F(UpdaterHttp, CheckKeepsTheReleaseAndDescribesItInOrder) {
  // The target placeholder is written percent-encoded and must still be replaced. With version
  // 0.1.7 on linux the path requested is /0.1.7/linux/x86_64/nsis/latest.json.
  state.settings.endpoints = {harbor::support::Url::parse(
      server.url("/{{current_version}}/%7B%7Btarget%7D%7D/{{arch}}/{{bundle_type}}/latest.json")).value()};
  // The leading v characters are dropped from the described version, which becomes 0.2.0, while
  // rawJson keeps the manifest's own vv0.2.0.
  Json m = manifest("vv0.2.0");
  server.routes({{"/0.1.7/linux/x86_64/nsis/latest.json", page(m)}});
  auto release = check();
  // The streamed text is evaluated only when the assertion fails, so error() is not read on a
  // success.
  ASSERT_TRUE(release) << release.error().message;
  ASSERT_TRUE(*release);
  EXPECT_EQ((*release)->download_url, server.url("/package.exe"));
  EXPECT_EQ((*release)->platform_key, "linux-x86_64");
  // The folder of host.executable, without the file name.
  EXPECT_EQ((*release)->extract_path, "/opt/quorvane");
  // Compared as text, since the order of the members is part of the result. The 7 is simply the
  // rid passed in.
  EXPECT_EQ(describe_release(**release, 7).dump(),
            R"({"rid":7,"currentVersion":"0.1.7","version":"0.2.0","date":"2024-01-31T12:00:00+01:00","body":"Fixes","rawJson":)" +
                m.dump() + "}");
  auto requests = server.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0]["headers"]["accept"], "application/json");
  EXPECT_EQ(requests[0]["headers"]["user-agent"], "harbor-plugin-updater/1.0.0");
}

TEST_F(UpdaterHttp, EndpointOrderAndResponses) {
  const Json good = page(manifest());
  struct Case {
    const char* name;
    Json routes;
    std::vector<std::string> endpoints;
    std::string outcome;  // "release", "none" or the start of the error text
    std::size_t requests;
  };
  // /a, then `n` redirects, then the good manifest.
  auto redirects = [&](int n) {
    // For n = 3 the chain is /a, /r1, /r2, /r3, which makes four requests. Ten redirects therefore
    // take 11 requests; with eleven the check also stops after 11, before it asks for /r11.
    Json routes = {{"/a", {{"redirect", "/r1"}}}};
    for (int i = 1; i < n; ++i) routes["/r" + std::to_string(i)] = {{"redirect", "/r" + std::to_string(i + 1)}};
    routes["/r" + std::to_string(n)] = good;
    return routes;
  };
  // The request count shows where a check stopped. A 204 or a body that is not JSON ends it at
  // once, while a non-2xx status or an invalid manifest moves on to the next endpoint. A bad
  // status does not replace an earlier error: when /a lacks its version and /b answers 404, the
  // missing field is still what is reported.
  const std::vector<Case> cases = {
      {"ten redirects are followed", redirects(10), {"/a"}, "release", 11},
      {"an eleventh is not", redirects(11), {"/a"}, "error sending request", 11},
      {"204 ends the check", {{"/a", {{"status", 204}}}, {"/b", good}}, {"/a", "/b"}, "none", 1},
      {"non-2xx moves on", {{"/a", {{"status", 500}}}, {"/b", good}}, {"/a", "/b"}, "release", 2},
      {"all 500", {{"/a", {{"status", 500}}}, {"/b", {{"status", 503}}}}, {"/a", "/b"},
       "Could not fetch a valid release JSON from the remote", 2},
      {"bad manifest moves on", {{"/a", page({{"version", "one"}})}, {"/b", good}}, {"/a", "/b"}, "release", 2},
      {"bad manifest is the last error", {{"/a", page({{"notes", "x"}})}, {"/b", {{"status", 404}}}}, {"/a", "/b"},
       "missing field `version`", 2},
      {"not JSON stops", {{"/a", {{"body", "<html>"}}}, {"/b", good}}, {"/a", "/b"}, "error decoding response body", 1},
      {"redirects are followed", {{"/a", {{"redirect", "/r1"}}}, {"/r1", {{"redirect", "/r2"}}}, {"/r2", good}}, {"/a"},
       "release", 3},
      {"same version is no update", {{"/a", page(manifest("0.1.7", ""))}}, {"/a"}, "none", 1},
      {"neither platforms nor url", {{"/a", page({{"version", "0.2.0"}})}}, {"/a"},
       "the `url` field was not set on the updater response", 1},
  };
  for (const auto& c : cases) {
    // A new server for each case starts with no recorded requests, so the count below belongs to
    // this case alone.
    peers::Server fresh(dir, "order", {&certificate});
    Json routes = c.routes;
    server.routes(routes);  // the good manifest's package stays on the main server
    fresh.routes(routes);
    // use_endpoints would build the URLs from the main server, so the list is filled here with the
    // addresses of fresh.
    state.settings.endpoints.clear();
    for (const auto& p : c.endpoints) state.settings.endpoints.push_back(harbor::support::Url::parse(fresh.url(p)).value());
    auto release = check();
    if (c.outcome == "release") {
      ASSERT_TRUE(release && *release) << c.name << ": " << (release ? "none" : release.error().message);
    } else if (c.outcome == "none") {
      ASSERT_TRUE(release) << c.name << ": " << release.error().message;
      EXPECT_FALSE(*release) << c.name;
    } else {
      ASSERT_FALSE(release) << c.name;
      EXPECT_TRUE(release.error().message.starts_with(c.outcome)) << c.name << ": " << release.error().message;
    }
    EXPECT_EQ(fresh.requests().size(), c.requests) << c.name;
  }
}

TEST_F(UpdaterHttp, TimeOutIsTheLastErrorAndTheCallersHeadersAreSent) {
  // The answer is delayed well past the 500 ms limit set below. The second endpoint is still
  // asked, and its status 500 must not hide the time-out.
  server.routes({{"/slow", {{"delay", 3}, {"body", manifest().dump()}}}, {"/fail", {{"status", 500}}}});
  use_endpoints({"/slow", "/fail"});
  CallOptions options;
  options.timeout_ms = 500;
  // The caller's Accept takes the place of the default application/json, while X-Channel is added.
  options.headers = {{"Accept", "application/vnd.release+json"}, {"X-Channel", "beta"}};
  auto release = check(options);
  ASSERT_FALSE(release);
  EXPECT_NE(release.error().message.find("timed out"), std::string::npos) << release.error().message;
  auto requests = server.requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[1]["headers"]["accept"], "application/vnd.release+json");
  EXPECT_EQ(requests[1]["headers"]["x-channel"], "beta");
}

TEST_F(UpdaterHttp, CertificateTrustAndTheDangerousFlags) {
  server.routes({{"/latest.json", page(manifest())}});
  // Without the variable the client falls back to its default trust store, which does not hold the
  // test's certificate.
  unsetenv("SSL_CERT_FILE");
  auto untrusted = check();
  ASSERT_FALSE(untrusted);
  EXPECT_NE(untrusted.error().message.find("certificate"), std::string::npos) << untrusted.error().message;
  state.settings.dangerous_accept_invalid_certs = true;
  EXPECT_TRUE(check());

  // Trusted, but named for another host: only the host-name flag lets it through.
  setenv("SSL_CERT_FILE", certificate.cert.c_str(), 1);
  state.settings.dangerous_accept_invalid_certs = false;
  // The same server reached under another name; its port is whatever follows the last colon of its
  // URL.
  state.settings.endpoints = {harbor::support::Url::parse("https://localhost:" + server.url().substr(server.url().rfind(':') + 1) + "/latest.json").value()};
  EXPECT_FALSE(check());
  state.settings.dangerous_accept_invalid_hostnames = true;
  auto other_name = check();
  EXPECT_TRUE(other_name) << other_name.error().message;
}

TEST_F(UpdaterHttp, PlainHttpAndAProxyOnLoopback) {
  peers::Server plain(dir, "plain", {});
  peers::Server proxy(dir, "proxy", {nullptr, true});
  plain.routes({{"/latest.json", page(manifest())}});
  server.routes({{"/latest.json", page(manifest())}});
  // The plain endpoint comes first and answers with a release, so the check ends there and the
  // proxy sees a single request.
  state.settings.endpoints = {harbor::support::Url::parse(plain.url("/latest.json")).value(),
                              harbor::support::Url::parse(server.url("/latest.json")).value()};
  CallOptions options;
  options.proxy = harbor::support::Url::parse(proxy.url()).value();
  auto release = check(options);
  ASSERT_TRUE(release && *release);
  ASSERT_EQ(proxy.requests().size(), 1u);
  // For plain http a proxy is given the whole URL as the request target, not just the path.
  EXPECT_EQ(proxy.requests()[0]["path"], plain.url("/latest.json"));

  // Through a CONNECT tunnel for https.
  state.settings.endpoints.erase(state.settings.endpoints.begin());
  ASSERT_TRUE(check(options));
  // Only the CONNECT is added to the proxy's list, because the request inside the tunnel is
  // encrypted and goes to the main server.
  ASSERT_EQ(proxy.requests().size(), 2u);
  EXPECT_EQ(proxy.requests()[1]["method"], "CONNECT");
  EXPECT_EQ(proxy.requests()[1]["path"], server.address());

  // A proxy that refuses is a failed request; one of a scheme the client cannot use ends the
  // check before anything is sent.
  options.proxy = harbor::support::Url::parse("http://127.0.0.1:1").value();
  // Relies on nothing listening on port 1 of loopback, so the connection is refused.
  auto refused = check(options);
  ASSERT_FALSE(refused);
  EXPECT_TRUE(refused.error().message.starts_with("error sending request")) << refused.error().message;
  options.proxy = harbor::support::Url::parse("ftp://127.0.0.1:1").value();
  auto unusable = check(options);
  ASSERT_FALSE(unusable);
  EXPECT_EQ(unusable.error().message, "error building the HTTP client: the proxy ftp://127.0.0.1:1/ cannot be used");
  // Still two: neither of the last two checks went through the working proxy.
  EXPECT_EQ(proxy.requests().size(), 2u);
}

// Adds the download step to the fixture, so a test needs to vary only the package's route, the
// signed comment or the signed-version rule.
struct Download : UpdaterHttp {
  std::vector<Json> events;
  // Publishes the manifest, checks, then downloads. An error from the check is returned as the
  // download's own, and events then still holds those of the previous call.
  harbor::Result<harbor::platform::PackageBuffer> download(const Json& route, const std::string& comment = "timestamp:1\tversion:0.2.0",
                                 bool require_signed = false) {
    server.routes({{"/latest.json", page(manifest("0.2.0", comment))}, {"/package.exe", route}});
    state.settings.require_signed_version = require_signed;
    auto release = check();
    if (!release) return release.take_error();
    events.clear();
    // The release pointer is not tested for null: the manifest announces 0.2.0 over the current
    // 0.1.7, so a successful check has an update.
    return download_release(**release, {}, std::nullopt, [&](const harbor::AnswerJson& e) { events.push_back(Json::parse(e.dump())); });
  }
  // Members of extra replace those of the same name, so a caller can also override body_file.
  Json file_route(Json extra = Json::object()) const {
    Json route = {{"body_file", package.string()}};
    route.update(extra);
    return route;
  }
};

TEST_F(Download, EventsFollowTheBodyAndTheContentLengthRule) {
  auto bytes = download(file_route({{"chunks", 3}}));
  ASSERT_TRUE(bytes) << bytes.error().message;
  EXPECT_EQ(std::string(bytes->begin(), bytes->end()), contents);
  ASSERT_GE(events.size(), 3u);
  EXPECT_EQ(events.front(), Json::parse(R"({"event":"Started","data":{"contentLength":300}})"));
  EXPECT_EQ(events.back(), Json::parse(R"({"event":"Finished"})"));
  std::uint64_t sum = 0;
  // Skips Started and Finished. Writing i + 1 < size instead of i < size - 1 avoids wrapping round
  // when the list is empty.
  for (std::size_t i = 1; i + 1 < events.size(); ++i) {
    EXPECT_EQ(events[i]["event"], "Progress");
    sum += events[i]["data"]["chunkLength"].get<std::uint64_t>();
  }
  EXPECT_EQ(sum, 300u);
  EXPECT_EQ(server.requests().back()["headers"]["accept"], "application/octet-stream");

  // Without a readable length Started is still sent, with null in place of the number.
  ASSERT_TRUE(download(file_route({{"content_length", nullptr}})));
  EXPECT_EQ(events.front()["data"]["contentLength"], nullptr);

  // The whole text must be digits, with at most a plus sign in front. Anything else counts as
  // unknown rather than as an error, so 30x does not become 30.
  const std::pair<const char*, std::optional<std::uint64_t>> lengths[] = {
      {"300", 300}, {"+300", 300}, {"-300", std::nullopt}, {"3 00", std::nullopt}, {"", std::nullopt}, {"30x", std::nullopt}};
  for (auto [text, expected] : lengths) {
    const std::string value = text;
    EXPECT_EQ(read_content_length(&value), expected) << text;
  }
  // A null pointer stands for a header that is absent.
  EXPECT_EQ(read_content_length(nullptr), std::nullopt);
}

TEST_F(Download, FailuresAndTheirTexts) {
  // The status is checked before any event is sent, so a page does not see Started for an error
  // response.
  auto missing = download({{"status", 404}});
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().message, "Download request failed with status: 404 Not Found");
  EXPECT_TRUE(events.empty());

  // A body that ends early is a failed request; the bytes received so far are not handed on as a
  // package.
  auto cut = download(file_route({{"cut", true}}));
  ASSERT_FALSE(cut);
  EXPECT_NE(cut.error().message.find("error sending request"), std::string::npos) << cut.error().message;

  // A length above the limit is refused before any byte is kept.
  auto huge = download(file_route({{"content_length", std::to_string(kMaxPackageBytes + 1)}, {"cut", true}}));
  // The announced length is 1073741825, one byte over the limit.
  ASSERT_FALSE(huge);
  EXPECT_EQ(huge.error().message, "the update package is larger than the limit of 1073741824 bytes");

  // An empty body: Finished alone, then the signature check fails on it.
  auto empty = download({{"body", ""}});
  ASSERT_FALSE(empty);
  // Started is missing here, so a listener must not count on it before Finished.
  EXPECT_EQ(events, std::vector<Json>{Json::parse(R"({"event":"Finished"})")});
  EXPECT_EQ(empty.error().message, "The signature verification failed");
}

TEST_F(Download, SignatureAndVersionBinding) {
  struct Case {
    const char* name;
    std::string comment;
    bool require_signed;
    std::string error;  // empty: verifies
  };
  // The comment's fields are separated by tabs. Leading v characters are dropped before comparing,
  // so vv0.2.0 matches 0.2.0. A version that is present must match even when it is not required; a
  // missing one fails only when it is.
  const std::vector<Case> cases = {
      {"version field matches", "timestamp:1\tversion:0.2.0", false, ""},
      {"leading v in the field", "timestamp:1\tversion:vv0.2.0\tfile:x", false, ""},
      {"no field, not required", "timestamp:1\tfile:package.exe", false, ""},
      {"other version",
       "timestamp:1\tversion:0.2.1", false,
       "The update was signed for version 0.2.1 but the update endpoint announced version 0.2.0. The endpoint response may "
       "have been tampered with to force installing a different release."},
      {"no field, required", "timestamp:1", true,
       "The update signature does not specify the version it was signed for, which `requireSignedVersion` requires. "
       "Re-sign and re-publish this release, or disable `requireSignedVersion`."},
  };
  for (const auto& c : cases) {
    auto bytes = download(file_route(), c.comment, c.require_signed);
    if (c.error.empty()) EXPECT_TRUE(bytes) << c.name << ": " << bytes.error().message;
    else EXPECT_EQ(bytes ? std::string("verified") : bytes.error().message, c.error) << c.name;
  }

  // Another key, a changed package, and a legacy signature.
  peers::KeyPair other(dir, "other");
  // Filled by hand to test verification alone, without a server or a check.
  KeptRelease release;
  release.pubkey = key.pubkey();
  release.version = harbor::support::parse_version("0.2.0").value();
  const std::vector<std::uint8_t> data(contents.begin(), contents.end());
  // A valid signature of the same bytes, so only the key differs; this has its own message, apart
  // from a failed verification.
  release.signature = other.sign(package);
  EXPECT_EQ(verify_release(release, data).error().message, "The signature was created with a different key than the one provided");
  // The empty comment names no version, which passes because this release does not require one.
  release.signature = key.sign(package, "", true);
  EXPECT_TRUE(verify_release(release, data));
  auto changed = data;
  // Flips a single bit, turning one p into q while the length stays the same.
  changed[100] ^= 1;
  EXPECT_EQ(verify_release(release, changed).error().message, "The signature verification failed");
  // The text that cannot be decoded is repeated in the message, so the expected start contains it.
  release.signature = "not base64!";
  EXPECT_TRUE(verify_release(release, data).error().message.starts_with("The signature not base64! could not be decoded"));
}

}  // namespace
#endif
