// The updater's download and signature check of a 200 MB package, side by side with the
// curl and minisign tools on the same URL and file. Each benchmark alternates the two sides
// in blocks (ours, then the tool, then the tool, then ours ...) so a loaded machine weighs on
// both alike; the counter "ratio" is the median over the blocks of ours / tool throughput.
//   BM_DownloadVsCurl: loopback HTTPS from update_server.py, `curl -o /dev/null` of the same URL;
//   BM_VerifyVsMinisign: the pre-hashed signature of the same file, `minisign -V`.
// BM_DownloadPeakMemory runs one download in a fresh process of this program, with and
// without a Content-Length, and reports its peak resident memory minus the package size.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>

#include "harbor/plugins/updater/updater.h"
#include "peers/update_peers.h"

namespace {

using namespace harbor::plugins::updater;

constexpr std::size_t kPackageBytes = 200u * 1024 * 1024;

struct Setup {
  peers::TempDir dir;
  peers::Certificate certificate{dir};
  peers::Server server{dir, "bench", {&certificate}};
  peers::KeyPair key{dir, "bench"};
  std::filesystem::path package = dir / "package.bin";
  KeptRelease release;
  Bytes bytes;

  Setup() {
    std::string contents(kPackageBytes, '\0');
    std::mt19937_64 random(42);
    for (std::size_t i = 0; i + 8 <= contents.size(); i += 8) {
      const std::uint64_t v = random();
      std::memcpy(contents.data() + i, &v, 8);
    }
    peers::write_text(package, contents);
    bytes.assign(contents.begin(), contents.end());
    server.routes({{"/package.bin", {{"body_file", package.string()}}},
                   {"/unsized.bin", {{"body_file", package.string()}, {"content_length", nullptr}}}});
    setenv("SSL_CERT_FILE", certificate.cert.c_str(), 1);
    release.download_url = server.url("/package.bin");
    release.pubkey = key.pubkey();
    release.signature = key.sign(package, "timestamp:1\tversion:0.2.0");
    release.version = harbor::support::parse_version("0.2.0").value();
  }
};

Setup& setup() {
  static Setup s;
  return s;
}

double seconds_of(const std::function<void()>& run) {
  const auto start = std::chrono::steady_clock::now();
  run();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Each iteration is one block: both sides once, the order flipped every other block. The
// iteration time is the block's; "ratio" is ours / tool throughput, the median of the blocks.
void alternate(benchmark::State& state, const std::function<void()>& ours, const std::function<void()>& tool) {
  std::vector<double> ratios;
  double ours_total = 0, tool_total = 0;
  for (auto _ : state) {
    const bool ours_first = ratios.size() % 2 == 0;
    double t_ours = 0, t_tool = 0;
    if (ours_first) t_ours = seconds_of(ours);
    t_tool = seconds_of(tool);
    if (!ours_first) t_ours = seconds_of(ours);
    ours_total += t_ours;
    tool_total += t_tool;
    ratios.push_back(t_tool / t_ours);
  }
  std::sort(ratios.begin(), ratios.end());
  const double mb = static_cast<double>(kPackageBytes) / 1e6;
  state.counters["ratio"] = ratios[ratios.size() / 2];
  state.counters["ratio_min"] = ratios.front();
  state.counters["ours_MBps"] = mb * static_cast<double>(ratios.size()) / ours_total;
  state.counters["tool_MBps"] = mb * static_cast<double>(ratios.size()) / tool_total;
}

void BM_DownloadVsCurl(benchmark::State& state) {
  auto& s = setup();
  const std::string command = "curl -s -o /dev/null --cacert " + peers::quoted(s.certificate.cert) + " " + s.release.download_url;
  std::size_t events = 0;
  alternate(
      state,
      [&] {
        events = 0;
        // Built and counted as the page's events are, without a page to deliver them to.
        auto bytes = fetch_package(s.release, {}, std::nullopt, [&](const harbor::AnswerJson& e) {
          benchmark::DoNotOptimize(e);
          ++events;
        });
        if (!bytes || bytes->size() != kPackageBytes) state.SkipWithError("download failed");
      },
      [&] {
        if (std::system(command.c_str()) != 0) state.SkipWithError("curl failed");
      });
  state.counters["events_per_download"] = static_cast<double>(events);
}

void BM_VerifyVsMinisign(benchmark::State& state) {
  auto& s = setup();
  const std::string command = "minisign -V -q -p " + peers::quoted(s.key.public_key) + " -m " + peers::quoted(s.package);
  alternate(
      state,
      [&] {
        if (!verify_release(s.release, s.bytes)) state.SkipWithError("verification failed");
      },
      [&] {
        if (std::system(command.c_str()) != 0) state.SkipWithError("minisign failed");
      });
}

// One download in a new process of this program, so its peak memory is the download's alone;
// argument 1: the server sends no Content-Length.
void BM_DownloadPeakMemory(benchmark::State& state) {
  auto& s = setup();
  const std::string url = state.range(0) ? s.server.url("/unsized.bin") : s.release.download_url;
  for (auto _ : state) {
    const pid_t child = fork();
    if (child == 0) {
      execl("/proc/self/exe", "bench", "--download-once", url.c_str(), nullptr);
      _exit(127);
    }
    int status = 0;
    rusage usage{};
    wait4(child, &status, 0, &usage);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) state.SkipWithError("the download process failed");
    state.counters["peak_rss_MB"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
    state.counters["peak_rss_over_package_MB"] =
        static_cast<double>(usage.ru_maxrss) / 1024.0 - static_cast<double>(kPackageBytes) / (1024.0 * 1024.0);
  }
}

BENCHMARK(BM_DownloadVsCurl)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_VerifyVsMinisign)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_DownloadPeakMemory)->Unit(benchmark::kMillisecond)->Iterations(1)->Arg(0)->Arg(1);

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::string_view(argv[1]) == "--download-once") {
    KeptRelease release;
    release.download_url = argv[2];
    auto bytes = fetch_package(release, {}, std::nullopt, [](const harbor::AnswerJson&) {});
    return bytes && bytes->size() == kPackageBytes ? 0 : 1;
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
