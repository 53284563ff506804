// The cost of a second start: from its exec to its exit 0 after handing over to a running
// instance, beside the exec and exit of /bin/true. Needs a display (run under Xvfb): the
// client opens its window-system connection before the hand-over.
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

int run(const std::string& exe, std::vector<std::string> args = {}) {
  args.insert(args.begin(), exe);
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawn(&pid, exe.c_str(), nullptr, nullptr, argv.data(), environ) != 0) return -1;
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A running probe instance in a private runtime folder of its own, for the whole program.
struct RunningInstance {
  RunningInstance() {
    char folder[] = "/tmp/harbor-bench-XXXXXX";
    runtime = mkdtemp(folder);
    setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    setenv("HARBOR_PROBE_RECORD", (runtime + "/record").c_str(), 1);
    char* argv[] = {const_cast<char*>(HARBOR_PROBE_EXE), nullptr};
    posix_spawn(&pid, HARBOR_PROBE_EXE, nullptr, nullptr, argv, environ);
    // Set up once its record has a line.
    for (int i = 0; i < 500 && !std::filesystem::exists(runtime + "/record"); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ~RunningInstance() {
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
    std::filesystem::remove_all(runtime);
  }
  std::string runtime;
  pid_t pid = 0;
};

RunningInstance& instance() {
  static RunningInstance running;
  return running;
}

void BM_ExecTrue(benchmark::State& state) {
  for (auto _ : state)
    if (run("/bin/true") != 0) state.SkipWithError("/bin/true failed");
}
BENCHMARK(BM_ExecTrue)->Unit(benchmark::kMillisecond)->UseRealTime();

// The smallest client of the framework: the run with only the single-instance plugin.
void BM_SecondStartOfTheProbe(benchmark::State& state) {
  instance();
  for (auto _ : state)
    if (run(HARBOR_PROBE_EXE, {"--bench"}) != 0) state.SkipWithError("the second start did not end with 0");
}
BENCHMARK(BM_SecondStartOfTheProbe)->Unit(benchmark::kMillisecond)->UseRealTime();

// The real client, which builds its whole context before the hand-over.
void BM_SecondStartOfTheClient(benchmark::State& state) {
  instance();
  for (auto _ : state)
    if (run(HARBOR_CLIENT_EXE, {"--bench"}) != 0) state.SkipWithError("the second start did not end with 0");
}
BENCHMARK(BM_SecondStartOfTheClient)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
