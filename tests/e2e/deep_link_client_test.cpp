// Deep links in the real client: a client variant whose front-end location is a local
// server, started as a process of its own with a command line; its page asks
// "get_current" through the bridge and reports the answer to the server.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "gui_support.h"
#include "harbor/runtime/json.h"
#include "local_http_server.h"

extern char** environ;

namespace harbor::e2e {
namespace {

namespace fs = std::filesystem;

// The page of the front-end location: it reports "get_current" and every
// "deep-link://new-url" it hears as requests to its own server.
const char* kPage = R"(<!doctype html><html><head><title>deep links</title></head><body><script>
  const bridge = window.__harborBridge;
  const report = (kind, value) => fetch('/report/' + kind + '/' + encodeURIComponent(JSON.stringify(value)));
  const handler = bridge.transformCallback((event) => report('event', event.payload));
  bridge.invoke('plugin:event|listen', {event: 'deep-link://new-url', target: {kind: 'Any'}, handler})
    .then(() => bridge.invoke('plugin:deep-link|get_current'))
    .then((links) => report('current', links), (e) => report('error', String(e)));
</script></body></html>)";

class Client {
 public:
  explicit Client(const std::vector<std::string>& args, const fs::path& home) {
    std::vector<std::string> env_texts;
    for (char** e = environ; *e; ++e) env_texts.emplace_back(*e);
    env_texts.push_back("XDG_RUNTIME_DIR=" + (home / "run").string());
    env_texts.push_back("XDG_DATA_HOME=" + (home / "share").string());
    fs::create_directories(home / "run");
    fs::permissions(home / "run", fs::perms::owner_all);
    std::vector<char*> argv{const_cast<char*>(HARBOR_LINKS_CLIENT)}, envp;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    for (auto& e : env_texts) envp.push_back(e.data());
    envp.push_back(nullptr);
    if (posix_spawn(&m_pid, HARBOR_LINKS_CLIENT, nullptr, nullptr, argv.data(), envp.data()) != 0) m_pid = -1;
  }
  ~Client() { stop(); }
  bool started() const { return m_pid > 0; }
  void stop() {
    if (m_pid <= 0) return;
    ::kill(m_pid, SIGTERM);
    int status = 0;
    ::waitpid(m_pid, &status, 0);
    m_pid = -1;
  }

 private:
  pid_t m_pid = -1;
};

// The decoded value of the first report of `kind`, waiting up to `limit`.
std::optional<JsonValue> wait_for_report(const LocalHttpServer& server, const std::string& kind,
                                         std::chrono::seconds limit = std::chrono::seconds(30)) {
  const std::string prefix = "/report/" + kind + "/";
  const auto end = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < end) {
    for (const auto& path : server.requested_paths()) {
      if (!path.starts_with(prefix)) continue;
      std::string text;
      for (std::size_t i = prefix.size(); i < path.size(); ++i) {
        if (path[i] == '%' && i + 2 < path.size()) {
          text += static_cast<char>(std::stoi(path.substr(i + 1, 2), nullptr, 16));
          i += 2;
        } else {
          text += path[i];
        }
      }
      return JsonValue::parse(text, nullptr, false);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return std::nullopt;
}

class DeepLinkClient : public ::testing::Test {
 protected:
  void SetUp() override {
    prepare_engine_environment();
    home = fs::current_path() / "e2e-data" / ("deep-link-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    fs::remove_all(home);
  }
  fs::path home;
};

TEST_F(DeepLinkClient, TheFirstStartsSingleLinkIsTheCurrentLink) {
  struct Case {
    std::vector<std::string> args;
    JsonValue current;
  };
  const Case cases[] = {
      {{"quorvane://open/item?id=7#top"}, JsonValue::array({"quorvane://open/item?id=7#top"})},
      {{}, nullptr},
      {{"quorvane://open/item", "--second"}, nullptr},
      {{"https://app.quorvane.com/"}, nullptr},
  };
  for (const auto& c : cases) {
    LocalHttpServer server({{"/", kPage}}, HARBOR_LINKS_PORT);
    Client client(c.args, home);
    ASSERT_TRUE(client.started());
    auto current = wait_for_report(server, "current");
    ASSERT_TRUE(current) << "no answer for " << ::testing::PrintToString(c.args) << "; error report: "
                         << wait_for_report(server, "error", std::chrono::seconds(0)).value_or("none");
    EXPECT_EQ(*current, c.current) << ::testing::PrintToString(c.args);
    client.stop();
  }
}

}  // namespace
}  // namespace harbor::e2e
