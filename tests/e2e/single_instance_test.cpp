// One instance per user, with real processes: second starts of the real client hand over
// and end with 0, the running window comes to the front, parallel and early second starts
// are all handed over, another user's peer is refused, a stale socket blocks nothing, and
// a restart starts the same executable with the same arguments, which then takes over.
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fcntl.h>
#include <fstream>
#include <set>
#include <thread>

#include "gui_support.h"
#include "x11_probe.h"
// After gtest and the framework's headers: Xlib defines macros (None, Bool) that both use
// as names.
#include <X11/Xlib.h>

// Starts the real client and a probe executable as child processes and judges them by exit code,
// captured output, X server state and a record file that the probe writes. The fixture gives every
// test a private runtime folder and steers the children through environment variables, so a
// variable has to be set before the spawn that should inherit it. Started processes are either
// reaped by wait_exit within the test or stand in m_running, which TearDown ends. A test that has
// reaped its host clears that list, because a reaped pid may already belong to another process.
extern char** environ;

namespace harbor::e2e {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

struct Line {
  std::string kind;
  pid_t pid = 0;
  std::string cwd;
  std::vector<std::string> args;
};

// Splits at the control character 0x1f, which the arguments used here do not contain, so "a|b"
// stays one field. A separator at the very end yields a last empty field, which keeps an empty
// argument visible. A file that does not exist yet gives an empty list, so callers can poll.
std::vector<Line> read_record(const fs::path& file) {
  std::vector<Line> lines;
  std::ifstream in(file);
  std::string text;
  while (std::getline(in, text)) {
    std::vector<std::string> fields;
    for (std::size_t start = 0;;) {
      const std::size_t end = text.find('\x1f', start);
      fields.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
      if (end == std::string::npos) break;
      start = end + 1;
    }
    // Kind, pid and directory must be present before they are indexed; shorter lines, blank ones
    // included, are skipped.
    if (fields.size() < 3) continue;
    lines.push_back({fields[0], static_cast<pid_t>(std::stol(fields[1])), fields[2], {fields.begin() + 3, fields.end()}});
  }
  return lines;
}

// A started process; its standard output and error go to a file.
struct Child {
  pid_t pid = -1;
  fs::path err;
};

// Runs exe with its output going to err. A prefix such as setpriv with its options comes first and
// so becomes argv[0], the program really started, with exe as one of its arguments.
Child spawn(const std::string& exe, const std::vector<std::string>& args, const fs::path& cwd, const fs::path& err,
            const std::vector<std::string>& prefix = {}) {
  std::vector<std::string> all = prefix;
  all.push_back(exe);
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // File actions run in the order they are added: descriptor 2 is opened, then copied to 1, and
  // only then does the folder change, so a relative err path would still be taken from the test's
  // own folder.
  posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_adddup2(&actions, 2, 1);
  posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
  Child child{-1, err};
  EXPECT_EQ(posix_spawnp(&child.pid, argv[0], &actions, nullptr, argv.data(), environ), 0) << exe;
  posix_spawn_file_actions_destroy(&actions);
  return child;
}

// The exit code, or -1 when the process did not end in time (it is then killed).
int wait_exit(pid_t pid, std::chrono::milliseconds limit = 20s) {
  const auto end = std::chrono::steady_clock::now() + limit;
  int status = 0;
  while (std::chrono::steady_clock::now() < end) {
    // WNOHANG answers 0 while the process runs, which lets the loop watch the clock. A match also
    // reaps the child, so its pid must not be waited for a second time.
    const pid_t done = waitpid(pid, &status, WNOHANG);
    // A process ended by a signal counts as 128 plus its number, so SIGTERM (15) gives 143 and
    // never looks like a clean 0.
    if (done == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    std::this_thread::sleep_for(10ms);
  }
  kill(pid, SIGKILL);
  waitpid(pid, &status, 0);
  return -1;
}

std::string file_text(const fs::path& path) {
  std::ifstream in(path);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Polls pred about every 20 ms. The extra call after the deadline means pred runs at least once
// even with a zero limit, and a condition met during the last sleep still counts. pred may run
// many times, so it must bear repetition.
template <class Pred>
bool eventually(Pred pred, std::chrono::milliseconds limit = 15s) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < end) {
    if (pred()) return true;
    std::this_thread::sleep_for(20ms);
  }
  return pred();
}

class SingleInstance : public ::testing::Test {
 protected:
  void SetUp() override {
    prepare_engine_environment();
    use_fresh_data_home("single_instance");
    // mkdtemp overwrites the six X characters in place, so this has to be a writable array. The
    // short path under /tmp also matters: a Unix socket address on Linux holds 108 bytes, and the
    // sockets of these tests lie directly in this folder.
    char runtime[] = "/tmp/harbor-si-XXXXXX";
    ASSERT_NE(mkdtemp(runtime), nullptr);
    m_runtime = runtime;
    setenv("XDG_RUNTIME_DIR", runtime, 1);
    m_work = m_runtime / "work";
    fs::create_directories(m_work / "elsewhere");
    m_record = m_work / "record";
    setenv("HARBOR_PROBE_RECORD", m_record.c_str(), 1);
    // The environment belongs to the whole test process, so values set by an earlier test would
    // otherwise reach this one's children.
    unsetenv("HARBOR_PROBE_RESTART");
    unsetenv("HARBOR_PROBE_HANDOVERS");
  }
  // Ends the leftovers first and removes the folder afterwards, since they still work in it.
  // wait_exit turns to SIGKILL after five seconds, and the error_code overload keeps a failed
  // removal from throwing.
  void TearDown() override {
    for (pid_t pid : m_running) {
      kill(pid, SIGTERM);
      wait_exit(pid, 5s);
    }
    std::error_code ignored;
    fs::remove_all(m_runtime, ignored);
  }

  Child start_client(const std::vector<std::string>& args, const std::string& name, const fs::path& cwd = {}) {
    return spawn(HARBOR_CLIENT_EXE, args, cwd.empty() ? m_work : cwd, m_work / (name + ".err"));
  }
  // The probe as running instance, once it has set up.
  pid_t start_probe_instance() {
    Child probe = spawn(HARBOR_PROBE_EXE, {}, m_work, m_work / "probe.err");
    m_running.push_back(probe.pid);
    EXPECT_TRUE(eventually([&] { return !read_record(m_record).empty(); })) << file_text(probe.err);
    return probe.pid;
  }

  fs::path m_runtime, m_work, m_record;
  std::vector<pid_t> m_running;
};

// Our own top-level window, given the input focus, so the client's window is behind it.
class FocusThief {
 public:
  FocusThief() : m_display(XOpenDisplay(nullptr)) {
    if (!m_display) return;
    m_window = XCreateSimpleWindow(m_display, DefaultRootWindow(m_display), 0, 0, 1920, 1080, 0, 0, 0);
    XMapRaised(m_display, m_window);
    // XSetInputFocus fails with BadMatch on a window that is not viewable, so the map request is
    // pushed through to the server first.
    XSync(m_display, False);
    XSetInputFocus(m_display, m_window, RevertToParent, CurrentTime);
    XSync(m_display, False);
  }
  ~FocusThief() {
    if (m_display) XCloseDisplay(m_display);
  }
  bool ok() const { return m_display; }
  // True when `client` stands above the thief in the root's stacking order.
  bool is_below(unsigned long client) const {
    ::Window root = 0, parent = 0, *children = nullptr;
    unsigned int n = 0;
    XQueryTree(m_display, DefaultRootWindow(m_display), &root, &parent, &children, &n);
    // XQueryTree lists children from bottom to top, so the larger index is in front: thief at 3
    // and client at 5 gives true. A window missing from the list keeps -1, and either one missing
    // gives false.
    int thief_at = -1, client_at = -1;
    for (unsigned int i = 0; i < n; ++i) {
      if (children[i] == m_window) thief_at = static_cast<int>(i);
      if (children[i] == client) client_at = static_cast<int>(i);
    }
    if (children) XFree(children);
    return thief_at >= 0 && client_at > thief_at;
  }

 private:
  Display* m_display;
  ::Window m_window = 0;
};

TEST_F(SingleInstance, ASecondStartOfTheClientHandsOverEndsWithZeroAndBringsTheWindowForward) {
  X11Probe x;
  ASSERT_TRUE(x.connected());
  Child first = start_client({}, "first");
  m_running.push_back(first.pid);
  ASSERT_TRUE(eventually([&] { auto w = x.find("Quorvane"); return w && w->viewable; })) << file_text(first.err);
  // The window may be gone for a moment between two looks (find answers nothing then).
  const auto focused = [&] { auto w = x.find("Quorvane"); return w && w->focused; };
  ASSERT_TRUE(eventually(focused)) << "the new window takes the focus";

  FocusThief thief;
  ASSERT_TRUE(thief.ok());
  // The loss of focus must be seen before the second start; otherwise the later focus check could
  // succeed on the old state.
  ASSERT_TRUE(eventually([&] { auto w = x.find("Quorvane"); return w && !w->focused; }));

  Child second = start_client({"--open", "a|b"}, "second", m_work / "elsewhere");
  EXPECT_EQ(wait_exit(second.pid), 0);
  EXPECT_EQ(file_text(second.err), "") << "no warning: the hand-over was answered";
  EXPECT_TRUE(eventually(focused)) << "the running window has the focus again";
  const auto window = x.find("Quorvane");
  ASSERT_TRUE(window);
  EXPECT_TRUE(thief.is_below(window->id)) << "and stands in front";
  EXPECT_EQ(x.titled_windows(), 1) << "the second start opened no window";
  EXPECT_EQ(waitpid(first.pid, nullptr, WNOHANG), 0) << "the first instance keeps running";
}

TEST_F(SingleInstance, ASecondStartWhileTheFirstIsStillStartingIsHandedOverToo) {
  X11Probe x;
  Child first = start_client({}, "first");
  m_running.push_back(first.pid);
  // As soon as the first holds the lock, well before its window exists.
  ASSERT_TRUE(eventually([&] { return fs::exists(m_runtime / "com.quorvane.app-sim"); }, 10s));
  // No wait for the window here: the second start has to be answered by a process that is still
  // setting up.
  Child second = start_client({"--early"}, "second");
  EXPECT_EQ(wait_exit(second.pid), 0);
  EXPECT_EQ(file_text(second.err), "");
  EXPECT_TRUE(eventually([&] { auto w = x.find("Quorvane"); return w && w->viewable; }));
  EXPECT_EQ(x.titled_windows(), 1);
  EXPECT_EQ(waitpid(first.pid, nullptr, WNOHANG), 0);
}

TEST_F(SingleInstance, FiftyParallelSecondStartsAreAllHandedOverWithTheirDirectoryAndArguments) {
  constexpr int kStarts = 50;
  setenv("HARBOR_PROBE_HANDOVERS", std::to_string(kStarts).c_str(), 1);
  const pid_t host = start_probe_instance();
  std::vector<Child> starts;
  for (int i = 0; i < kStarts; ++i) {
    fs::create_directories(m_work / ("d" + std::to_string(i)));
    starts.push_back(start_client({"--n", std::to_string(i), "a|b", ""}, "s" + std::to_string(i), m_work / ("d" + std::to_string(i))));
  }
  int zero = 0;
  for (auto& s : starts) zero += wait_exit(s.pid, 30s) == 0;
  EXPECT_EQ(zero, kStarts);
  EXPECT_EQ(wait_exit(host, 15s), 0) << "the host ended after the last hand-over";
  m_running.clear();

  std::set<int> seen;
  for (const auto& line : read_record(m_record)) {
    if (line.kind != "handover") continue;
    ASSERT_EQ(line.args.size(), 5u);
    EXPECT_EQ(line.args[0], HARBOR_CLIENT_EXE);
    const int i = std::stoi(line.args[2]);
    EXPECT_EQ(line.args, (std::vector<std::string>{HARBOR_CLIENT_EXE, "--n", std::to_string(i), "a|b", ""}));
    EXPECT_EQ(line.cwd, (m_work / ("d" + std::to_string(i))).string());
    seen.insert(i);
  }
  // A set drops repeats: with 50 records, one start recorded twice means another is missing, and
  // the size would be 49.
  EXPECT_EQ(seen.size(), static_cast<std::size_t>(kStarts)) << "none lost, none twice";
}

TEST_F(SingleInstance, APeerOfAnotherUserIsRefusedAndNothingIsHandedOver) {
  start_probe_instance();
  const fs::path out = m_work / "peer.out";
  // Another uid that may still pass the folder's permissions (as a privileged process of
  // another user could): only the peer's credentials stand in its way.
  setenv("HARBOR_PROBE_PEER", (m_runtime / "com.quorvane.app-siw").c_str(), 1);
  // spawn opens the output file before setpriv changes the user, so the peer can write there
  // whatever the folder allows. Ambient capabilities must also be inheritable, hence the two
  // capability options. Changing the uid needs a test that runs with that privilege.
  Child peer = spawn(HARBOR_PROBE_EXE, {}, "/", out,
                     {"setpriv", "--reuid", "65534", "--regid", "65534", "--clear-groups", "--inh-caps", "+dac_override",
                      "--ambient-caps", "+dac_override"});
  unsetenv("HARBOR_PROBE_PEER");
  EXPECT_EQ(wait_exit(peer.pid), 0) << file_text(out);
  EXPECT_EQ(file_text(out), "refused\n") << "the connection closed without an answer";
  EXPECT_TRUE(eventually([&] { return file_text(m_work / "probe.err").find("refused a hand-over from another user (uid 65534)") != std::string::npos; }))
      << file_text(m_work / "probe.err");
  for (const auto& line : read_record(m_record)) EXPECT_NE(line.kind, "handover");

  // The same peer as this user is answered.
  setenv("HARBOR_PROBE_PEER", (m_runtime / "com.quorvane.app-siw").c_str(), 1);
  Child own = spawn(HARBOR_PROBE_EXE, {}, "/", m_work / "own.out");
  unsetenv("HARBOR_PROBE_PEER");
  EXPECT_EQ(wait_exit(own.pid), 0);
  EXPECT_EQ(file_text(m_work / "own.out"), "answered\n");
  // One start line and one for the answered peer; a record for the refused one would make three.
  EXPECT_TRUE(eventually([&] { return read_record(m_record).size() == 2; }));
}

TEST_F(SingleInstance, ASocketLeftByACrashedInstanceDoesNotBlockTheNextStart) {
  // A bound socket whose owner is gone, where the running instance's would be.
  const fs::path stale = m_runtime / "com.quorvane.app-siw";
  const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, stale.c_str(), sizeof address.sun_path - 1);
  ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  // Closing a bound socket leaves its file in place, and a later connect to that path is refused.
  close(fd);

  setenv("HARBOR_PROBE_HANDOVERS", "1", 1);
  const pid_t host = start_probe_instance();
  Child second = start_client({"--after-crash"}, "second");
  EXPECT_EQ(wait_exit(second.pid), 0);
  EXPECT_EQ(wait_exit(host), 0);
  m_running.clear();
  const auto lines = read_record(m_record);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[1].args, (std::vector<std::string>{HARBOR_CLIENT_EXE, "--after-crash"}));
}

TEST_F(SingleInstance, ARestartStartsTheSameExecutableWithItsArgumentsAndTheNewProcessTakesOver) {
  // Restarted processes are this test's children once their parent is gone.
  ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
  setenv("HARBOR_PROBE_RESTART", "1", 1);
  setenv("HARBOR_PROBE_HANDOVERS", "1", 1);
  const fs::path start_dir = m_work / "elsewhere";
  Child old = spawn(HARBOR_PROBE_EXE, {"--flag", "value"}, start_dir, m_work / "old.err");
  EXPECT_EQ(wait_exit(old.pid), 0) << file_text(old.err);
  std::vector<Line> lines;
  ASSERT_TRUE(eventually([&] { lines = read_record(m_record); return lines.size() >= 2; })) << file_text(old.err);
  ASSERT_EQ(lines[0].kind, "start");
  ASSERT_EQ(lines[1].kind, "start") << "the new process is the first instance, not a second start";
  EXPECT_EQ(lines[0].pid, old.pid);
  EXPECT_NE(lines[1].pid, old.pid);
  EXPECT_EQ(lines[1].cwd, start_dir.string());
  EXPECT_EQ(lines[0].args, (std::vector<std::string>{HARBOR_PROBE_EXE, "--flag", "value"}));
  EXPECT_EQ(lines[1].args, lines[0].args);
  m_running.push_back(lines[1].pid);

  Child second = start_client({"--to-the-new-one"}, "second");
  EXPECT_EQ(wait_exit(second.pid), 0);
  // Waiting works only because the subreaper setting made the orphaned process a child of this
  // test.
  EXPECT_EQ(wait_exit(lines[1].pid), 0) << "the new process received the hand-over";
  m_running.clear();
  lines = read_record(m_record);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[2].kind, "handover");
  EXPECT_EQ(lines[2].pid, lines[1].pid);
  EXPECT_EQ(lines[2].args, (std::vector<std::string>{HARBOR_CLIENT_EXE, "--to-the-new-one"}));
}

}  // namespace
}  // namespace harbor::e2e
