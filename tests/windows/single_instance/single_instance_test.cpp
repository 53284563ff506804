// One instance per logon session under Wine, with the real Win32 objects: the hidden
// window and its procedure, second starts of the real client handing over to a running
// probe client, the two warnings' paths, the restart, and the foreground hand-off.
#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>
#include <thread>

#include "harbor/platform/single_instance.h"
#include "harbor/platform/win32/foreground.h"
#include "harbor/plugins/single_instance_payload.h"

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// Runs real processes to check that a second start hands its directory and arguments to the
// running instance and then ends. A probe client plays the first instance and leaves a record
// file, which read_record parses; the client's own output goes to files that are searched for
// warnings. Processes find each other through a named mutex, a window class and a window title, so
// some tests create these objects themselves to play an instance that does not answer. The last
// tests stay in this process, with the hidden window and the foreground hand-off.
struct Line {
  std::string kind;
  DWORD pid = 0;
  std::string cwd;
  std::vector<std::string> args;
};

// A line holds kind, process id, directory and then the arguments, separated by the byte 0x1F. A
// file that does not exist yet gives an empty list, so callers can poll while the probe starts.
std::vector<Line> read_record(const fs::path& file) {
  std::vector<Line> lines;
  std::ifstream in(file);
  std::string text;
  while (std::getline(in, text)) {
    std::vector<std::string> fields;
    // The loop ends only after storing the text behind the last separator, so a trailing empty
    // argument is kept: "x", 0x1F and the end of the line give "x" and "".
    for (std::size_t start = 0;;) {
      const std::size_t end = text.find('\x1f', start);
      fields.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
      if (end == std::string::npos) break;
      start = end + 1;
    }
    // Lines with fewer than three fields are skipped. With three, a separator follows the process
    // id, so stoul gets that field whole even if the line is still being written.
    if (fields.size() < 3) continue;
    lines.push_back({fields[0], static_cast<DWORD>(std::stoul(fields[1])), fields[2], {fields.begin() + 3, fields.end()}});
  }
  return lines;
}

// A file that cannot be opened reads as empty text.
std::string file_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

template <class Pred>
bool eventually(Pred pred, std::chrono::milliseconds limit = 20s) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < end) {
    if (pred()) return true;
    std::this_thread::sleep_for(20ms);
  }
  // One last try after the limit, so a condition that came true during the final sleep still
  // counts.
  return pred();
}

// A plain value: copies share one handle, and no destructor closes it.
struct Process {
  HANDLE handle = nullptr;
  DWORD pid = 0;
  // The exit code, or -1 when it did not end in time (it is then ended).
  int wait(std::chrono::milliseconds limit = 30s) {
    if (WaitForSingleObject(handle, static_cast<DWORD>(limit.count())) != WAIT_OBJECT_0) {
      TerminateProcess(handle, 99);
      // TerminateProcess only starts the end of the process; waiting makes sure it is gone before
      // the caller goes on.
      WaitForSingleObject(handle, INFINITE);
      return -1;
    }
    DWORD code = 0;
    GetExitCodeProcess(handle, &code);
    return static_cast<int>(code);
  }
};

// `exe` with `args` (each quoted), in `cwd`, standard error to `err`.
Process start(const std::string& exe, const std::vector<std::wstring>& args, const fs::path& cwd, const fs::path& err) {
  // The quotes let an empty argument survive as an argument. Nothing is escaped, so arguments must
  // not contain quotes or end in a backslash.
  std::wstring line = L"\"" + fs::path(exe).wstring() + L"\"";
  for (const auto& arg : args) line += L" \"" + arg + L"\"";
  // The handle must be inheritable, and CreateProcessW must be told to inherit, or the child could
  // not write to it.
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  // Sharing lets the test read the file while a child still holds it open; CREATE_ALWAYS empties
  // an earlier one.
  HANDLE out = CreateFileW(err.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, CREATE_ALWAYS, 0, nullptr);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdError = out;
  startup.hStdOutput = out;
  PROCESS_INFORMATION info{};
  // CreateProcessW may write into the command line, so it gets the string's own buffer and not a
  // constant.
  EXPECT_TRUE(CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr, cwd.c_str(), &startup, &info))
      << GetLastError();
  // The child has its own inherited copy, so this one is no longer needed.
  CloseHandle(out);
  if (info.hThread) CloseHandle(info.hThread);
  return {info.hProcess, info.dwProcessId};
}

// Asks for just the rights that wait() and TearDown use: waiting, reading the exit code and
// terminating. The handle is null when the process cannot be opened.
Process open_process(DWORD pid) {
  return {OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION | PROCESS_TERMINATE, FALSE, pid), pid};
}

class SingleInstance : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id in the name keeps test runs at the same time out of each other's files.
    m_work = fs::temp_directory_path() / ("harbor-si-" + std::to_string(GetCurrentProcessId()));
    fs::remove_all(m_work);
    fs::create_directories(m_work / "elsewhere");
    m_record = m_work / "record";
    SetEnvironmentVariableW(L"HARBOR_PROBE_RECORD", m_record.c_str());
    // Children inherit this process's environment, so values set by an earlier test have to be
    // removed.
    SetEnvironmentVariableW(L"HARBOR_PROBE_RESTART", nullptr);
    SetEnvironmentVariableW(L"HARBOR_PROBE_HANDOVERS", nullptr);
  }
  void TearDown() override {
    // Ends what a failed assertion left running, and waits for it, because files held open would
    // keep the directory from being removed.
    for (auto& p : m_running) {
      TerminateProcess(p.handle, 0);
      WaitForSingleObject(p.handle, 5000);
      CloseHandle(p.handle);
    }
    // With an error code remove_all does not throw, so a leftover file cannot fail the clean-up.
    std::error_code ignored;
    fs::remove_all(m_work, ignored);
  }
  Process start_probe_instance(int handovers) {
    // Set before the start, because the child gets its copy of the environment when it is created.
    SetEnvironmentVariableW(L"HARBOR_PROBE_HANDOVERS", std::to_wstring(handovers).c_str());
    Process probe = start(HARBOR_PROBE_EXE, {}, m_work, m_work / "probe.err");
    // A client started before the probe has recorded itself could become the first instance, so
    // this waits for the first line.
    EXPECT_TRUE(eventually([&] { return !read_record(m_record).empty(); })) << file_text(m_work / "probe.err");
    return probe;
  }

  fs::path m_work, m_record;
  // Processes that TearDown has to end, close and wait for.
  std::vector<Process> m_running;
};

TEST_F(SingleInstance, SecondStartsOfTheClientHandOverTheirDirectoryAndArgumentsAndEndWithZero) {
  constexpr int kStarts = 12;
  Process host = start_probe_instance(kStarts);
  std::vector<Process> starts;
  for (int i = 0; i < kStarts; ++i) {
    fs::create_directories(m_work / ("d" + std::to_string(i)));
    // The number and the directory identify a start, since hand-overs may arrive in any order. The
    // bar inside an argument and the empty last one show that neither is split or dropped on the
    // way.
    starts.push_back(start(HARBOR_CLIENT_EXE, {L"--n", std::to_wstring(i), L"a|b", L""}, m_work / ("d" + std::to_string(i)),
                           m_work / ("s" + std::to_string(i) + ".err")));
  }
  for (int i = 0; i < kStarts; ++i) {
    EXPECT_EQ(starts[i].wait(), 0) << file_text(m_work / ("s" + std::to_string(i) + ".err"));
    EXPECT_EQ(file_text(m_work / ("s" + std::to_string(i) + ".err")), "") << "no warning";
  }
  EXPECT_EQ(host.wait(), 0) << "the probe ended after the last hand-over";
  std::set<int> seen;
  for (const auto& line : read_record(m_record)) {
    if (line.kind != "handover") continue;
    // The executable's path and the four arguments given above; args[2] is the number, so {exe,
    // "--n", "7", "a|b", ""} belongs to d7.
    ASSERT_EQ(line.args.size(), 5u);
    const int i = std::stoi(line.args[2]);
    EXPECT_EQ(line.args, (std::vector<std::string>{HARBOR_CLIENT_EXE, "--n", std::to_string(i), "a|b", ""}));
    // Compares the directories themselves, so another spelling of the same path passes.
    EXPECT_TRUE(fs::equivalent(fs::path(line.cwd), m_work / ("d" + std::to_string(i)))) << line.cwd;
    seen.insert(i);
  }
  // A set, so a hand-over recorded twice cannot stand in for a lost one.
  EXPECT_EQ(seen.size(), static_cast<std::size_t>(kStarts));
}

TEST_F(SingleInstance, AMutexWithoutAWindowMakesTheSecondStartGiveUpAfterTheSearch) {
  HANDLE mutex = CreateMutexW(nullptr, TRUE, L"com.quorvane.app-sim");
  ASSERT_NE(mutex, nullptr);
  // CreateMutexW also succeeds when the name exists and just opens it; only the last error tells
  // the two cases apart.
  ASSERT_NE(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS)) << "another instance is running";
  const auto begin = std::chrono::steady_clock::now();
  Process second = start(HARBOR_CLIENT_EXE, {}, m_work, m_work / "second.err");
  // Giving up still ends with 0; the warning in the error output is the only sign that nothing was
  // handed over.
  EXPECT_EQ(second.wait(), 0);
  EXPECT_GE(std::chrono::steady_clock::now() - begin, 1000ms) << "40 searches, 25 ms apart";
  EXPECT_NE(file_text(m_work / "second.err")
                .find("single_instance detected an existing instance mutex, but the target window was not found within 1000ms"),
            std::string::npos)
      << file_text(m_work / "second.err");
  ReleaseMutex(mutex);
  CloseHandle(mutex);
}

TEST_F(SingleInstance, AnInstanceThatDoesNotPumpMessagesMakesTheSecondStartTimeOut) {
  HANDLE mutex = CreateMutexW(nullptr, TRUE, L"com.quorvane.app-sim");
  ASSERT_NE(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
  // The hidden window of a first instance whose thread is busy for longer than 10000 ms.
  HANDLE stuck = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  HANDLE ready = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  // Messages for a window are handled by the thread that created it, so the window gets a thread
  // of its own to block. The same thread has to destroy it, since DestroyWindow fails from another
  // one.
  std::thread owner([&] {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = DefWindowProcW;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"com.quorvane.app-sic";
    RegisterClassExW(&wc);
    HWND hwnd = CreateWindowExW(0, wc.lpszClassName, L"com.quorvane.app-siw", 0, 0, 0, 0, 0, nullptr, nullptr,
                                wc.hInstance, nullptr);
    SetEvent(ready);
    // Longer than the 10000 ms the client waits, yet limited, so the thread ends even if the event
    // is never set.
    WaitForSingleObject(stuck, 20000);  // no message is pumped meanwhile
    DestroyWindow(hwnd);
  });
  // The window has to exist before the client starts, or the client would take the path of the
  // test above.
  WaitForSingleObject(ready, 5000);
  const auto begin = std::chrono::steady_clock::now();
  Process second = start(HARBOR_CLIENT_EXE, {}, m_work, m_work / "second.err");
  EXPECT_EQ(second.wait(), 0);
  EXPECT_GE(std::chrono::steady_clock::now() - begin, 10000ms);
  const std::string err = file_text(m_work / "second.err");
  EXPECT_NE(err.find("single_instance failed to forward arguments to the running instance within 10000ms (error "),
            std::string::npos)
      << err;
  // Set before join(), which would otherwise sit out the rest of the 20 seconds.
  SetEvent(stuck);
  owner.join();
  ReleaseMutex(mutex);
  CloseHandle(mutex);
}

TEST_F(SingleInstance, ARestartStartsTheSameExecutableWithItsArgumentsAndTheNewProcessTakesOver) {
  SetEnvironmentVariableW(L"HARBOR_PROBE_RESTART", L"1");
  SetEnvironmentVariableW(L"HARBOR_PROBE_HANDOVERS", L"1");
  Process old = start(HARBOR_PROBE_EXE, {L"--flag", L"value"}, m_work / "elsewhere", m_work / "old.err");
  EXPECT_EQ(old.wait(), 0);
  std::vector<Line> lines;
  ASSERT_TRUE(eventually([&] { lines = read_record(m_record); return lines.size() >= 2; }));
  ASSERT_EQ(lines[1].kind, "start") << "the new process is the first instance";
  EXPECT_EQ(lines[0].pid, old.pid);
  EXPECT_NE(lines[1].pid, old.pid);
  EXPECT_EQ(lines[0].args, (std::vector<std::string>{HARBOR_PROBE_EXE, "--flag", "value"}));
  EXPECT_EQ(lines[1].args.size(), 3u);
  EXPECT_TRUE(fs::equivalent(fs::path(lines[1].args[0]), fs::path(HARBOR_PROBE_EXE))) << lines[1].args[0];
  EXPECT_EQ(std::vector<std::string>(lines[1].args.begin() + 1, lines[1].args.end()),
            (std::vector<std::string>{"--flag", "value"}));
  EXPECT_TRUE(fs::equivalent(fs::path(lines[1].cwd), m_work / "elsewhere"));
  // The new process was not started by this test, so its handle comes from the recorded id. It
  // goes into m_running at once so that TearDown ends it if a later check fails.
  Process renewed = open_process(lines[1].pid);
  ASSERT_NE(renewed.handle, nullptr);
  m_running.push_back(renewed);

  Process second = start(HARBOR_CLIENT_EXE, {L"--to-the-new-one"}, m_work, m_work / "second.err");
  EXPECT_EQ(second.wait(), 0);
  EXPECT_EQ(renewed.wait(), 0) << "the new process received the hand-over";
  m_running.clear();
  lines = read_record(m_record);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[2].pid, lines[1].pid);
  EXPECT_EQ(lines[2].args, (std::vector<std::string>{HARBOR_CLIENT_EXE, "--to-the-new-one"}));
}

// The hidden window itself, under names of this test's own.
TEST(HiddenWindow, HasItsClassTitleAndStylesAndItsProcedureReadsBothForms) {
  const harbor::platform::SingleInstanceNames names{"harbor.test.hidden-sim", "harbor.test.hidden-sic",
                                                    "harbor.test.hidden-siw"};
  std::vector<harbor::platform::HandOverMessage> got;
  std::vector<std::string> payloads;
  {
    // The inner block ends the life of both claims, so the checks after it can see that window and
    // mutex are gone.
    auto claim = harbor::platform::claim_os_single_instance(names);
    ASSERT_FALSE(claim->already_running());
    claim->listen([&](const harbor::platform::HandOverMessage& m) -> std::intptr_t {
      got.push_back(m);
      // Copied at once, because WM_COPYDATA lends its data only while the message is handled.
      // Later checks read just the form from got.
      payloads.push_back(m.payload ? std::string(*m.payload) : "<null>");
      // The value becomes the result of the message, which the direct SendMessageW below compares
      // with 1.
      return 1;
    });
    HWND hwnd = FindWindowW(L"harbor.test.hidden-sic", L"harbor.test.hidden-siw");
    ASSERT_NE(hwnd, nullptr);
    EXPECT_EQ(static_cast<DWORD>(GetWindowLongPtrW(hwnd, GWL_STYLE)) & (WS_POPUP | WS_VISIBLE), WS_POPUP | WS_VISIBLE);
    const DWORD ex = static_cast<DWORD>(GetWindowLongPtrW(hwnd, GWL_EXSTYLE));
    // Checked bit by bit so that a failure names the missing style.
    for (DWORD bit : {DWORD{WS_EX_NOACTIVATE}, DWORD{WS_EX_LAYERED}, DWORD{WS_EX_TOOLWINDOW}, DWORD{WS_EX_TRANSPARENT}}) EXPECT_TRUE(ex & bit) << bit;
    EXPECT_NE(GetWindowLongPtrW(hwnd, GWLP_USERDATA), 0) << "the per-window data";

    auto second = harbor::platform::claim_os_single_instance(names);
    EXPECT_TRUE(second->already_running());
    ASSERT_TRUE(second->find_running());
    // The length is given because the text holds a null: 4 characters, the null and 7 more make
    // 12. Without it the string would stop after "/w|a".
    const std::string payload("/w|a\0ignored", 12);
    // Sent from another thread, as another process would: this one pumps while it waits.
    std::thread sender([&] {
      EXPECT_TRUE(second->send(harbor::plugins::kBarHandOverForm, payload, 10000).delivered);
      EXPECT_TRUE(second->send(harbor::plugins::kHandOverForm, "", 10000).delivered);
    });
    // Sent messages from the other thread reach the window procedure only while this thread looks
    // for messages. The loop stops at two, or after 200 rounds with a 10 ms sleep in each.
    for (int i = 0; i < 200 && got.size() < 2; ++i) {
      MSG msg;
      while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
      Sleep(10);
    }
    sender.join();
    // Claims five bytes but points nowhere, so the procedure must look at the pointer before the
    // size. Sent from the window's own thread it is a direct call and needs no pumping.
    COPYDATASTRUCT null_data{harbor::plugins::kHandOverForm, 5, nullptr};
    EXPECT_EQ(SendMessageW(hwnd, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&null_data)), 1);
  }
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[0].form, harbor::plugins::kBarHandOverForm);
  EXPECT_EQ(payloads[0], std::string("/w|a\0ignored", 12)) << "all cbData bytes reach the reader";
  EXPECT_EQ(got[1].form, harbor::plugins::kHandOverForm);
  EXPECT_EQ(payloads[2], "<null>") << "a null lpData is no payload";
  EXPECT_EQ(FindWindowW(L"harbor.test.hidden-sic", L"harbor.test.hidden-siw"), nullptr) << "released with the guard";
  HANDLE again = CreateMutexW(nullptr, TRUE, L"harbor.test.hidden-sim");
  EXPECT_NE(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS)) << "the mutex was released and closed";
  CloseHandle(again);
}

TEST(ForceForeground, BringsTheWindowInFrontOfAnotherOne) {
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = DefWindowProcW;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.lpszClassName = L"harbor-foreground-test";
  RegisterClassExW(&wc);
  HWND a = CreateWindowExW(0, wc.lpszClassName, L"a", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 200, 200, nullptr, nullptr,
                           wc.hInstance, nullptr);
  HWND b = CreateWindowExW(0, wc.lpszClassName, L"b", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 50, 50, 200, 200, nullptr, nullptr,
                           wc.hInstance, nullptr);
  // Puts b in front first, so that a coming forward is the work of the call under test.
  SetForegroundWindow(b);
  ASSERT_EQ(GetForegroundWindow(), b);
  // Compared with FALSE because a BOOL may report success with any non-zero value.
  EXPECT_NE(harbor::platform::win32::force_foreground_window(a), FALSE);
  EXPECT_EQ(GetForegroundWindow(), a);
  DestroyWindow(a);
  DestroyWindow(b);
}

}  // namespace
