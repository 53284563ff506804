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
#include "harbor/shared/json.h"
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
  const handler = bridge.transformCallback((event) => {
    report('event', event.payload);
    bridge.invoke('plugin:deep-link|get_current').then((links) => report('after', links));
  });
  bridge.invoke('plugin:event|listen', {event: 'deep-link://new-url', target: {kind: 'Any'}, handler})
    .then(() => bridge.invoke('plugin:deep-link|get_current'))
    .then((links) => report('current', links), (e) => report('error', String(e)));
</script></body></html>)";

class Client {
 public:
  explicit Client(const std::vector<std::string>& args, const fs::path& home) {
    std::vector<std::string> env_texts;
    for (char** e = environ; *e; ++e) env_texts.emplace_back(*e);
    // A short runtime folder: the hand-over socket's path must fit a socket address.
    const fs::path run = fs::temp_directory_path() / ("hq-links-" + std::to_string(::getpid()));
    env_texts.push_back("XDG_RUNTIME_DIR=" + run.string());
    env_texts.push_back("XDG_DATA_HOME=" + (home / "share").string());
    fs::create_directories(run);
    fs::permissions(run, fs::perms::owner_all);
    std::vector<char*> argv{const_cast<char*>(HARBOR_LINKS_CLIENT)}, envp;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    for (auto& e : env_texts) envp.push_back(e.data());
    envp.push_back(nullptr);
    if (posix_spawn(&m_pid, HARBOR_LINKS_CLIENT, nullptr, nullptr, argv.data(), envp.data()) != 0) m_pid = -1;
  }
  ~Client() { stop(); }
  bool started() const { return m_pid > 0; }
  /// Waits for the process to end by itself; its exit code, or -1.
  int wait_for_exit(std::chrono::seconds limit = std::chrono::seconds(20)) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (m_pid > 0 && std::chrono::steady_clock::now() < end) {
      int status = 0;
      if (::waitpid(m_pid, &status, WNOHANG) == m_pid) {
        m_pid = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return -1;
  }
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

// The decoded values of every report of `kind` so far.
std::vector<JsonValue> reports(const LocalHttpServer& server, const std::string& kind) {
  const std::string prefix = "/report/" + kind + "/";
  std::vector<JsonValue> out;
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
    out.push_back(JsonValue::parse(text, nullptr, false));
  }
  return out;
}

// The first report of `kind`, waiting up to `limit`.
std::optional<JsonValue> wait_for_report(const LocalHttpServer& server, const std::string& kind,
                                         std::chrono::seconds limit = std::chrono::seconds(30)) {
  const auto end = std::chrono::steady_clock::now() + limit;
  do {
    if (auto found = reports(server, kind); !found.empty()) return found.front();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  } while (std::chrono::steady_clock::now() < end);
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

TEST_F(DeepLinkClient, ASecondStartsSingleLinkReachesTheListeningPage) {
  LocalHttpServer server({{"/", kPage}}, HARBOR_LINKS_PORT);
  Client first({}, home);
  ASSERT_TRUE(first.started());
  // The page listens before it asks for the current link: once that answer is in, it hears.
  ASSERT_EQ(wait_for_report(server, "current"), JsonValue(nullptr));

  const std::vector<std::vector<std::string>> ignored = {
      {"quorvane://two", "quorvane://args"}, {"https://app.quorvane.com/x"}, {"not a url"}, {}};
  for (const auto& args : ignored) {
    Client second(args, home);
    ASSERT_TRUE(second.started());
    EXPECT_EQ(second.wait_for_exit(), 0) << ::testing::PrintToString(args);
  }
  Client linked({"quorvane://open/item?id=9"}, home);
  ASSERT_TRUE(linked.started());
  EXPECT_EQ(linked.wait_for_exit(), 0);
  auto event = wait_for_report(server, "event", std::chrono::seconds(10));
  ASSERT_TRUE(event);
  EXPECT_EQ(*event, JsonValue::array({"quorvane://open/item?id=9"}));
  // The hand-over also made it the current link.
  EXPECT_EQ(wait_for_report(server, "after", std::chrono::seconds(10)), JsonValue::array({"quorvane://open/item?id=9"}));
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  // The ignored starts, handed over before it, delivered nothing.
  EXPECT_EQ(reports(server, "event").size(), 1u);
  first.stop();
}

}  // namespace
}  // namespace harbor::e2e
