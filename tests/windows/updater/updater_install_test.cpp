// The update plugin on Windows, end to end: a child process of this program checks a
// loopback endpoint, downloads and verifies a minisign-signed package and starts its
// installer through the shell, ending with exit code 0; the installers (a real NSIS one
// and a real MSI package, bare and zipped) record what they received. The peers come from
// run_updater_test.sh. Also: the system's proxy settings and the shell's failure texts.
#include <windows.h>
#include <winhttp.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <future>
#include <iterator>
#include <string>
#include <thread>

#include "harbor/plugins/plugins.h"
#include "harbor/plugins/updater/updater.h"
#include "harbor/platform/update_host.h"
#include "harbor/platform/win32/wide.h"
#include "unit/bridge/harness.h"

namespace {

using harbor::JsonValue;
using namespace std::chrono_literals;

std::string env(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

// The child: check, then download_and_install through the bridge. Returns only on failure.
int run_child(const std::string& kind) {
  auto context = bridge_test::Harness::default_context();
  context.package.name = "Quorvane";
  context.package.version = harbor::support::parse_version("0.1.7").value();
  context.config.plugins.insert_plugin_setting(
      "updater", JsonValue{{"endpoints", {env("HARBOR_UPDATE_BASE") + "/" + kind + ".json"}},
                           {"pubkey", env("HARBOR_UPDATE_PUBKEY")},
                           {"dangerousInsecureTransportProtocol", true},
                           {"windows", {{"installMode", "passive"}}}});
  bridge_test::Harness h(std::move(context));
  h.gate->granted = {"plugin:updater|check", "plugin:updater|download_and_install"};
  h.open_window();
  if (auto r = h.handle->register_plugin(harbor::plugins::init_updater_plugin()); !r) {
    std::fprintf(stderr, "%s\n", r.error().message.c_str());
    return 2;
  }
  auto call = [&](const std::string& command, const JsonValue& args) {
    const std::string text = args.dump();
    bridge_test::Harness::Call c{"plugin:updater|" + command, {text.begin(), text.end()}};
    std::promise<harbor::platform::SchemeResponse> answer;
    auto future = answer.get_future();
    h.view().scheme_request(std::string(harbor::bridge::kBridgeProtocol), h.protocol_request(c),
                            [&](harbor::platform::SchemeResponse r) { answer.set_value(std::move(r)); });
    while (future.wait_for(10ms) != std::future_status::ready) h.drain();
    return JsonValue::parse(bridge_test::text_of(future.get().body));
  };
  JsonValue release = call("check", JsonValue::object());
  if (!release.is_object()) {
    std::fprintf(stderr, "check: %s\n", release.dump().c_str());
    return 3;
  }
  JsonValue failure = call("download_and_install", {{"rid", release["rid"]}, {"onEvent", "__CHANNEL__:4"}});
  std::fprintf(stderr, "download_and_install: %s\n", failure.dump().c_str());
  return 4;
}

// Starts this program as the child for `kind` with extra arguments; answers its exit code.
DWORD start_child(const std::string& kind) {
  wchar_t self[MAX_PATH];
  GetModuleFileNameW(nullptr, self, MAX_PATH);
  std::wstring command = L"\"" + std::wstring(self) + L"\" --child " + harbor::platform::win32::widen(kind) +
                         L" --flag \"two words\"";
  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) return 1000;
  WaitForSingleObject(pi.hProcess, 120000);
  DWORD code = 999;
  GetExitCodeProcess(pi.hProcess, &code);
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  return code;
}

std::string wait_for_file(const std::string& path) {
  for (int i = 0; i < 300; ++i) {
    std::ifstream in(path, std::ios::binary);
    std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (!text.empty()) return text;
    std::this_thread::sleep_for(100ms);
  }
  return {};
}

std::wstring read_registry(const wchar_t* name) {
  for (int i = 0; i < 300; ++i) {
    wchar_t buffer[512];
    DWORD size = sizeof buffer;
    if (RegGetValueW(HKEY_CURRENT_USER, L"Software\\HarborUpdateTest", name, RRF_RT_REG_SZ, nullptr, buffer, &size) ==
        ERROR_SUCCESS)
      return buffer;
    std::this_thread::sleep_for(100ms);
  }
  return L"<none>";
}

std::vector<JsonValue> read_log(const std::string& path) {
  std::vector<JsonValue> out;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);)
    if (!line.empty()) out.push_back(JsonValue::parse(line));
  return out;
}

TEST(UpdaterInstall, NsisInstallerGetsTheUpdateCommandLine) {
  ASSERT_FALSE(env("HARBOR_UPDATE_BASE").empty()) << "run through run_updater_test.sh";
  EXPECT_EQ(start_child("nsis"), 0u);
  const std::string record = wait_for_file(env("HARBOR_UPDATE_WORK") + "\\record-nsis.txt");
  EXPECT_NE(record.find("Quorvane-0.2.0-installer.exe"), std::string::npos) << record;
  EXPECT_NE(record.find("/P /UPDATE /R /ARGS --child nsis --flag \"two words\""), std::string::npos) << record;
}

TEST(UpdaterInstall, ZippedNsisInstallerIsExtractedAndStarted) {
  EXPECT_EQ(start_child("zip"), 0u);
  const std::string record = wait_for_file(env("HARBOR_UPDATE_WORK") + "\\record-zip.txt");
  EXPECT_NE(record.find("setup.exe"), std::string::npos) << record;
  EXPECT_NE(record.find("/P /UPDATE /R /ARGS --child zip --flag \"two words\""), std::string::npos) << record;
}

TEST(UpdaterInstall, MsiPackageIsInstalledByMsiexec) {
  RegDeleteKeyW(HKEY_CURRENT_USER, L"Software\\HarborUpdateTest");
  EXPECT_EQ(start_child("msi"), 0u);
  EXPECT_EQ(read_registry(L"AutoLaunch"), L"True");
  // Windows' msiexec reads the doubled quotes around "two words" as quotes; Wine's drops them.
  const std::wstring args = read_registry(L"LaunchArgs");
  EXPECT_TRUE(args == L"--child msi --flag \"two words\"" || args == L"--child msi --flag two words")
      << harbor::platform::win32::narrow(args);
}

// WinHTTP itself: TLS with and without the dangerous flag, the events of a download, a 404.
TEST(UpdaterWinHttp, CheckAndDownloadOverLoopback) {
  using namespace harbor::plugins::updater;
  UpdaterState state;
  state.settings.pubkey = env("HARBOR_UPDATE_PUBKEY");
  state.settings.endpoints = {harbor::support::Url::parse(env("HARBOR_UPDATE_TLS_BASE") + "/nsis.json").value()};
  state.current_version = harbor::support::parse_version("0.1.7").value();
  state.product_name = "Quorvane";
  HostFacts host;
  host.executable = "C:\\Program Files\\Quorvane\\quorvane.exe";

  auto untrusted = check_for_update(state, {}, host);
  ASSERT_FALSE(untrusted);
  EXPECT_TRUE(untrusted.error().message.starts_with("error sending request for url")) << untrusted.error().message;
  state.settings.dangerous_accept_invalid_certs = true;
  auto release = check_for_update(state, {}, host);
  ASSERT_TRUE(release && *release) << (release ? "no update" : release.error().message);
  EXPECT_EQ((*release)->extract_path, "C:\\Program Files\\Quorvane");

  std::vector<JsonValue> events;
  auto sink = [&](const harbor::AnswerJson& e) { events.push_back(JsonValue::parse(e.dump())); };
  auto bytes = download_release(**release, {}, std::nullopt, sink);
  ASSERT_TRUE(bytes) << bytes.error().message;
  ASSERT_GE(events.size(), 3u);
  EXPECT_EQ(events.front()["event"], "Started");
  EXPECT_EQ(events.front()["data"]["contentLength"], bytes->size());
  EXPECT_EQ(events.back(), JsonValue::parse(R"({"event":"Finished"})"));

  // The time-out bounds the whole exchange: a stalled body and one that trickles in for two
  // seconds both fail within a one-second time-out.
  for (const char* path : {"/stall.exe", "/trickle.exe"}) {
    (*release)->download_url = env("HARBOR_UPDATE_BASE") + path;
    const auto start = std::chrono::steady_clock::now();
    auto late = download_release(**release, {}, 1000, sink);
    ASSERT_FALSE(late) << path;
    EXPECT_NE(late.error().message.find("timed out"), std::string::npos) << path << ": " << late.error().message;
    EXPECT_LT(std::chrono::steady_clock::now() - start, 4s) << path;
  }

  (*release)->download_url = env("HARBOR_UPDATE_BASE") + "/missing.exe";
  events.clear();
  auto missing = download_release(**release, {}, std::nullopt, sink);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().message, "Download request failed with status: 404 Not Found");
  EXPECT_TRUE(events.empty());
}


// WinHTTP's own default configuration (what `netsh winhttp set proxy` writes) names the
// loopback proxy for the length of one test.
struct SystemProxy {
  explicit SystemProxy(const std::string& address) {
    std::wstring name = harbor::platform::win32::widen(address);
    std::wstring bypass;
    WINHTTP_PROXY_INFO info{WINHTTP_ACCESS_TYPE_NAMED_PROXY, name.data(), bypass.data()};
    set = WinHttpSetDefaultProxyConfiguration(&info);
  }
  ~SystemProxy() {
    WINHTTP_PROXY_INFO none{WINHTTP_ACCESS_TYPE_NO_PROXY, nullptr, nullptr};
    WinHttpSetDefaultProxyConfiguration(&none);
  }
  bool set = false;
};

// At most 10 redirects: ten lead to the release, an eleventh is not followed.
TEST(UpdaterWinHttp, RedirectLimit) {
  using namespace harbor::plugins::updater;
  UpdaterState state;
  state.settings.pubkey = env("HARBOR_UPDATE_PUBKEY");
  state.current_version = harbor::support::parse_version("0.1.7").value();
  HostFacts host;
  host.executable = "C:\\Program Files\\Quorvane\\quorvane.exe";
  const std::string log = env("HARBOR_UPDATE_WORK") + "\\requests.jsonl";
  for (int hops : {10, 11}) {
    state.settings.endpoints = {
        harbor::support::Url::parse(env("HARBOR_UPDATE_BASE") + "/hops" + std::to_string(hops) + "/0").value()};
    const auto before = read_log(log).size();
    auto release = check_for_update(state, {}, host);
    const auto asked = read_log(log).size() - before;
    if (hops == 10) {
      EXPECT_TRUE(release && *release) << (release ? "no update" : release.error().message);
      EXPECT_EQ(asked, 11u);
    } else {
      ASSERT_FALSE(release);
      EXPECT_TRUE(release.error().message.starts_with("error sending request")) << release.error().message;
      EXPECT_EQ(asked, 11u);
    }
  }
}

// A call's "proxy" is used as given; without one, the check and the download take the
// system's proxy: plain requests arrive there in absolute form, TLS ones as a CONNECT tunnel.
TEST(UpdaterWinHttp, ProxiesOfTheCallAndOfTheSystem) {
  using namespace harbor::plugins::updater;
  // Wine's WinHTTP takes a proxy on the target's own host name for no proxy at all, so the
  // targets are named "localhost" while the proxy is 127.0.0.1.
  auto by_name = [](std::string url) { return url.replace(url.find("127.0.0.1"), 9, "localhost"); };
  const std::string plain = by_name(env("HARBOR_UPDATE_BASE")), tls = by_name(env("HARBOR_UPDATE_TLS_BASE"));
  const std::string proxy_log = env("HARBOR_UPDATE_WORK") + "\\proxy.jsonl";
  UpdaterState state;
  state.settings.pubkey = env("HARBOR_UPDATE_PUBKEY");
  state.settings.dangerous_accept_invalid_certs = true;
  state.settings.endpoints = {harbor::support::Url::parse(plain + "/nsis.json").value()};
  state.current_version = harbor::support::parse_version("0.1.7").value();
  HostFacts host;
  host.executable = "C:\\Program Files\\Quorvane\\quorvane.exe";

  const auto first = read_log(proxy_log).size();
  CallOptions call;
  call.proxy = harbor::support::Url::parse("http://" + env("HARBOR_UPDATE_PROXY")).value();
  auto through_call = check_for_update(state, call, host);
  ASSERT_TRUE(through_call && *through_call) << (through_call ? "no update" : through_call.error().message);
  ASSERT_EQ(read_log(proxy_log).size(), first + 1);
  call.proxy = harbor::support::Url::parse("socks5://" + env("HARBOR_UPDATE_PROXY")).value();
  auto socks = check_for_update(state, call, host);
  ASSERT_FALSE(socks);
  EXPECT_TRUE(socks.error().message.starts_with("error building the HTTP client")) << socks.error().message;

  const auto before = read_log(proxy_log).size();
  SystemProxy system_proxy(env("HARBOR_UPDATE_PROXY"));
  ASSERT_TRUE(system_proxy.set) << GetLastError();
  auto release = check_for_update(state, {}, host);
  ASSERT_TRUE(release && *release) << (release ? "no update" : release.error().message);
  (*release)->download_url = plain + "/nsis.exe";
  auto bytes = download_release(**release, {}, std::nullopt, [](const harbor::AnswerJson&) {});
  ASSERT_TRUE(bytes) << bytes.error().message;

  state.settings.endpoints = {harbor::support::Url::parse(tls + "/nsis.json").value()};
  auto over_tls = check_for_update(state, {}, host);
  ASSERT_TRUE(over_tls && *over_tls) << (over_tls ? "no update" : over_tls.error().message);

  const auto log = read_log(proxy_log);
  ASSERT_EQ(log.size(), before + 3);
  EXPECT_EQ(log[before]["method"], "GET");
  EXPECT_EQ(log[before]["path"], plain + "/nsis.json");
  EXPECT_EQ(log[before + 1]["path"], plain + "/nsis.exe");
  EXPECT_EQ(log[before + 2]["method"], "CONNECT");
  EXPECT_EQ(log[before + 2]["path"], tls.substr(8));
}

// The shell's failures through the real ShellExecuteW, as the install returns them.
TEST(UpdaterShell, FailuresGiveTheirTexts) {
  const std::string work = env("HARBOR_UPDATE_WORK");
  auto missing = harbor::platform::shell_start_installer(work + "\\no-such-installer.exe", "/S /UPDATE");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().message, harbor::platform::win32::system_error_text(ERROR_FILE_NOT_FOUND));
  EXPECT_FALSE(missing.error().message.empty());

  const std::string unassociated = work + "\\installer.harbor-unassociated";
  std::ofstream(unassociated) << "not a program";
  auto no_association = harbor::platform::shell_start_installer(unassociated, "");
  ASSERT_FALSE(no_association);
  EXPECT_EQ(no_association.error().message, "no application is associated with the installer");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 3 && std::string(argv[1]) == "--child") return run_child(argv[2]);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
