// The updater's download and signature check of a 200 MB package, side by side with the
// curl and minisign tools on the same URL and file:
//   BM_Download (ours) vs BM_CurlTool: loopback HTTPS from update_server.py;
//   BM_Verify (ours) vs BM_MinisignTool: the pre-hashed signature of the same file.
// The counter peak_rss_over_package_MB is a fresh process's peak resident memory during
// one download minus the package size.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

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
    server.routes({{"/package.bin", {{"body_file", package.string()}}}});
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

void BM_Download(benchmark::State& state) {
  auto& s = setup();
  for (auto _ : state) {
    auto bytes = fetch_package(s.release, {}, std::nullopt, [](const harbor::AnswerJson&) {});
    if (!bytes || bytes->size() != kPackageBytes) state.SkipWithError("download failed");
    benchmark::DoNotOptimize(bytes);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kPackageBytes));
}

void BM_CurlTool(benchmark::State& state) {
  auto& s = setup();
  const std::string command = "curl -s -o /dev/null --cacert " + peers::quoted(s.certificate.cert) + " " + s.release.download_url;
  for (auto _ : state)
    if (std::system(command.c_str()) != 0) state.SkipWithError("curl failed");
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kPackageBytes));
}

void BM_Verify(benchmark::State& state) {
  auto& s = setup();
  for (auto _ : state)
    if (!verify_release(s.release, s.bytes)) state.SkipWithError("verification failed");
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kPackageBytes));
}

void BM_MinisignTool(benchmark::State& state) {
  auto& s = setup();
  const std::string command = "minisign -V -q -p " + peers::quoted(s.key.public_key) + " -m " + peers::quoted(s.package);
  for (auto _ : state)
    if (std::system(command.c_str()) != 0) state.SkipWithError("minisign failed");
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kPackageBytes));
}

// One download in a new process of this program, so its peak memory is the download's alone.
void BM_DownloadPeakMemory(benchmark::State& state) {
  auto& s = setup();
  for (auto _ : state) {
    const pid_t child = fork();
    if (child == 0) {
      execl("/proc/self/exe", "bench", "--download-once", s.release.download_url.c_str(), nullptr);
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

BENCHMARK(BM_Download)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_CurlTool)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_Verify)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_MinisignTool)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_DownloadPeakMemory)->Unit(benchmark::kMillisecond)->Iterations(1);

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
