// The page bridge's round trip in a real WebKitGTK page against the engine's own round
// trips: an invoke on the custom protocol against a fetch to an empty custom-scheme handler,
// an invoke on the posted-message transport against a posted message answered by an
// evaluated script, each one at a time and with 16 in flight; and a 10 MB raw answer through
// the channel fetch route against a raw scheme fetch of 10 MB.
//
// The pages time themselves (cross-origin isolated, so performance.now() is fine-grained),
// each bridge call and its baseline in alternating blocks, in one run of the client before
// the benchmarks report; each benchmark's time is the mean
// per call, with p50, p99, calls per second and the ratio to its engine baseline as
// counters. Run under a display: `xvfb-run -a build/linux/benchmarks/bench_bridge_roundtrip`.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <thread>

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <map>
#include <string>

#include "harbor/app/run.h"
#include "harbor/bridge/bridge.h"
#include "harbor/bridge/names.h"
#include "harbor/platform/backend.h"

namespace {

using harbor::JsonValue;
namespace bridge = harbor::bridge;
namespace platform = harbor::platform;

constexpr std::size_t kBig = 10 * 1024 * 1024;

constexpr char kSuite[] = R"js(
const B = window.__harborBridge;
const report = (o) => window.webkit.messageHandlers.ipc.postMessage('report:' + JSON.stringify(o));
const pending = new Map();
let seq = 0;
window.__rawDone = (id) => { const done = pending.get(id); pending.delete(id); done(); };
const rawPosted = () => new Promise((resolve) => { const id = ++seq; pending.set(id, resolve); window.webkit.messageHandlers.ipc.postMessage('raw:' + id); });
const rawFetch = () => fetch('raw://localhost/empty', { method: 'POST' }).then((r) => r.arrayBuffer());
const invoke = () => B.invoke('plugin:bench|noop');
// The engine's round trip with what an invoke carries: a JSON body and the bridge's headers
// (a second baseline: the body's trip to the host is the engine's cost, not the bridge's).
const rawFetchLikeInvoke = () => fetch('raw://localhost/empty', { method: 'POST', body: '{}', headers: {
  'Content-Type': 'application/json', 'Harbor-Ok-Id': '1', 'Harbor-Fail-Id': '2', 'Harbor-Key': 'k' } }).then((r) => r.json());

function stats(samples, total) {
  const s = samples.slice().sort((a, b) => a - b);
  const at = (q) => s[Math.min(s.length - 1, Math.floor(q * s.length))];
  return { p50: at(0.5), p99: at(0.99), mean: total / s.length, perSecond: s.length / (total / 1000), calls: s.length };
}
// One block of n calls with `inFlight` outstanding: its samples and its wall time.
async function block(call, n, inFlight) {
  const samples = [];
  let started = 0;
  const t0 = performance.now();
  async function worker() {
    while (started < n) {
      started++;
      const s = performance.now();
      await call();
      samples.push(performance.now() - s);
    }
  }
  await Promise.all(Array.from({ length: inFlight }, worker));
  return { samples, total: performance.now() - t0 };
}
// The bridge call and its baseline in alternating blocks, so that drift of the page over
// the run (garbage, caches) falls on both alike.
async function pair(call, baseline, inFlight) {
  for (let i = 0; i < 200; i++) { await call(); await baseline(); }  // warm-up
  const a = { samples: [], total: 0 }, b = { samples: [], total: 0 };
  for (let round = 0; round < 8; round++) {
    for (const [side, f] of round % 2 ? [[b, baseline], [a, call]] : [[a, call], [b, baseline]]) {
      const r = await block(f, 400 * Math.min(inFlight, 4), inFlight);
      side.samples.push(...r.samples);
      side.total += r.total;
    }
  }
  return [stats(a.samples, a.total), stats(b.samples, b.total)];
}
async function big(call, n) {
  const samples = [];
  const t0 = performance.now();
  for (let i = 0; i < n; i++) {
    const s = performance.now();
    const size = await call();
    if (size !== 10 * 1024 * 1024) throw new Error('size ' + size);
    samples.push(performance.now() - s);
  }
  return stats(samples, performance.now() - t0);
}
const viaChannel = () => new Promise((resolve) => {
  const id = B.transformCallback((m) => { if (!m.end) resolve(m.message.byteLength); }, false);
  B.invoke('plugin:bench|big', { channel: '__CHANNEL__:' + id });
});
const viaRawFetch = () => fetch('raw://localhost/big', { method: 'POST' }).then((r) => r.arrayBuffer()).then((b) => b.byteLength);

(async () => {
  const out = { isolated: window.crossOriginIsolated };
  try {
    if (location.pathname === '/protocol') {
      [out.invoke_protocol_1, out.raw_fetch_1] = await pair(invoke, rawFetch, 1);
      [out.invoke_protocol_like_1, out.raw_fetch_like_invoke_1] = await pair(invoke, rawFetchLikeInvoke, 1);
      [out.invoke_protocol_16, out.raw_fetch_16] = await pair(invoke, rawFetch, 16);
      [out.invoke_protocol_like_16, out.raw_fetch_like_invoke_16] = await pair(invoke, rawFetchLikeInvoke, 16);
      out.big_channel = await big(viaChannel, 10);
      out.big_raw_fetch = await big(viaRawFetch, 10);
    } else {
      [out.invoke_posted_1, out.raw_posted_1] = await pair(invoke, rawPosted, 1);
      [out.invoke_posted_16, out.raw_posted_16] = await pair(invoke, rawPosted, 16);
    }
  } catch (e) {
    out.error = String(e);
  }
  report(out);
})();
)js";

std::string page(bool block_protocol) {
  std::string csp = block_protocol ? "<meta http-equiv=\"Content-Security-Policy\" content=\"connect-src 'self'\">" : "";
  return "<!doctype html><html><head><title>bench</title>" + csp + "</head><body><script>" + kSuite +
         "</script></body></html>";
}

// The pages come over loopback HTTP: WebKit isolates (COOP/COEP) only http(s) pages.
class PageServer {
 public:
  PageServer() {
    m_listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (::bind(m_listener, reinterpret_cast<sockaddr*>(&address), length) != 0 || ::listen(m_listener, 8) != 0 ||
        ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
      return;
    m_port = ntohs(address.sin_port);
    m_thread = std::thread([this] { serve(); });
  }
  ~PageServer() {
    m_stop = true;
    ::shutdown(m_listener, SHUT_RDWR);
    ::close(m_listener);
    if (m_thread.joinable()) m_thread.join();
  }
  std::string origin() const { return "http://127.0.0.1:" + std::to_string(m_port); }

 private:
  void serve() {
    while (!m_stop) {
      const int client = ::accept(m_listener, nullptr, nullptr);
      if (client < 0) return;
      std::string request;
      char buffer[4096];
      while (request.find("\r\n\r\n") == std::string::npos) {
        const ssize_t n = ::recv(client, buffer, sizeof buffer, 0);
        if (n <= 0) break;
        request.append(buffer, static_cast<std::size_t>(n));
      }
      const bool known = request.starts_with("GET /protocol ") || request.starts_with("GET /posted ");
      const std::string body = known ? page(request.starts_with("GET /posted ")) : "not found";
      const std::string answer = std::string("HTTP/1.1 ") + (known ? "200 OK" : "404 Not Found") +
                                 "\r\nContent-Type: text/html\r\nCross-Origin-Opener-Policy: same-origin\r\n"
                                 "Cross-Origin-Embedder-Policy: require-corp\r\nContent-Length: " +
                                 std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
      for (std::size_t sent = 0; sent < answer.size();) {
        const ssize_t n = ::send(client, answer.data() + sent, answer.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) break;
        sent += static_cast<std::size_t>(n);
      }
      ::close(client);
    }
  }
  int m_listener = -1;
  int m_port = 0;
  std::atomic<bool> m_stop{false};
  std::thread m_thread;
};

class AllowAll final : public bridge::AccessGate {
 public:
  harbor::acl::ExecutionOrigin classify(const harbor::support::Url&) const override {
    return harbor::acl::ExecutionOrigin::make_local();
  }
  bridge::AccessDecision decide(std::string_view, std::string_view, std::string_view,
                                const harbor::acl::ExecutionOrigin&) const override {
    return {std::make_shared<const std::vector<harbor::acl::CommandGrant>>(), false};
  }
};

platform::SchemeResponse bytes_answer(std::string content_type, std::vector<std::uint8_t> body) {
  platform::SchemeResponse r;
  r.headers = {{"Content-Type", std::move(content_type)},
               {"Access-Control-Allow-Origin", "*"},
               {"Cross-Origin-Resource-Policy", "cross-origin"}};
  r.body = std::move(body);
  return r;
}

JsonValue g_results = JsonValue::object();

bool measure() {
  if (geteuid() == 0) setenv("WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS", "1", 0);
  const auto data = std::filesystem::temp_directory_path() / ("harbor-bench-bridge-" + std::to_string(getpid()));
  setenv("XDG_DATA_HOME", data.c_str(), 1);
  auto backend = platform::make_backend();
  if (!backend) {
    std::cerr << "no backend: " << backend.error().message << "\n";
    return false;
  }
  harbor::ApplicationContext context;
  context.config.identifier = "com.quorvane.bench";
  auto app = std::make_shared<harbor::Application>(std::move(context), "bench-call-key-0000", std::move(backend).value());
  harbor::ApplicationHandle handle(app);
  if (!harbor::install_core(handle, std::make_shared<AllowAll>())) return false;
  const auto big = std::make_shared<const bridge::Bytes>(kBig, 5);
  bridge::Bridge::of(handle).register_module("bench", [big](bridge::Invoke& invoke) {
    if (invoke.command == "noop") {
      invoke.resolve(JsonValue(nullptr));
    } else if (invoke.command == "big") {
      auto channel = invoke.channel_arg("channel");
      if (!channel) return invoke.reject(channel.error().message), true;
      if (auto sent = (*channel)->send(*big); !sent) return invoke.reject(sent.error().message), true;
      invoke.resolve(JsonValue(nullptr));
    } else {
      return false;
    }
    return true;
  });

  PageServer server;
  auto open = [app, origin = server.origin()](const std::string& label, const std::string& path) {
    harbor::WindowSettings settings;
    settings.label = label;
    settings.title = "bench " + label;
    settings.width = 400;
    settings.height = 300;
    settings.url = harbor::WindowUrl{harbor::support::Url::parse(origin + path).value()};
    return app->create_window(settings).ok();
  };
  int reports = 0;
  app->set_webview_options([handle, app, big, &reports, open](const harbor::WindowSettings& settings) {
    auto options = bridge::make_webview_options(handle, settings);
    options.schemes["raw"] = [big](platform::SchemeRequest request, platform::SchemeResponder respond) {
      if (request.url.find("/big") != std::string::npos) return respond(bytes_answer("application/octet-stream", *big));
      if (!request.body.empty()) return respond(bytes_answer("application/json", {'n', 'u', 'l', 'l'}));
      respond(bytes_answer("application/octet-stream", {}));
    };
    const std::string label = settings.label;
    auto bridge_messages = options.on_posted_message;
    options.on_posted_message = [=, &reports](platform::PostedMessage message) {
      if (message.body.starts_with("raw:")) {
        if (auto window = app->get_window(label))
          window->native()->webview()->evaluate_script("window.__rawDone(" + message.body.substr(4) + ")");
      } else if (message.body.starts_with("report:")) {
        g_results.update(JsonValue::parse(message.body.substr(7)));
        // The posted-message page runs after the protocol page, never at the same time.
        if (++reports == 1) open("posted", "/posted");
        else app->backend().quit(0);
      } else {
        bridge_messages(std::move(message));
      }
    };
    return options;
  });
  const int code = app->backend().run([&] { open("main", "/protocol"); });
  std::filesystem::remove_all(data);
  if (g_results.contains("error")) std::cerr << "page error: " << g_results["error"] << "\n";
  return code == 0 && !g_results.contains("error");
}

void report(benchmark::State& state, const std::string& name, const std::string& baseline) {
  const JsonValue& r = g_results[name];
  const JsonValue& b = g_results[baseline];
  for (auto _ : state) state.SetIterationTime(r["mean"].get<double>() / 1000.0);
  state.counters["p50_us"] = r["p50"].get<double>() * 1000;
  state.counters["p99_us"] = r["p99"].get<double>() * 1000;
  state.counters["calls_per_s"] = r["perSecond"].get<double>();
  if (name != baseline) {
    state.counters["p50_ratio"] = r["p50"].get<double>() / b["p50"].get<double>();
    state.counters["mean_ratio"] = r["mean"].get<double>() / b["mean"].get<double>();
  }
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (!measure()) {
    std::cerr << "the pages did not finish their measurements\n";
    return 1;
  }
  std::cerr << "cross-origin isolated: " << g_results.value("isolated", false) << "\n";
  const std::vector<std::pair<std::string, std::string>> pairs = {
      {"raw_fetch_1", "raw_fetch_1"},         {"invoke_protocol_1", "raw_fetch_1"},
      {"raw_fetch_like_invoke_1", "raw_fetch_like_invoke_1"}, {"invoke_protocol_like_1", "raw_fetch_like_invoke_1"},
      {"raw_fetch_16", "raw_fetch_16"},       {"invoke_protocol_16", "raw_fetch_16"},
      {"raw_fetch_like_invoke_16", "raw_fetch_like_invoke_16"}, {"invoke_protocol_like_16", "raw_fetch_like_invoke_16"},
      {"raw_posted_1", "raw_posted_1"},       {"invoke_posted_1", "raw_posted_1"},
      {"raw_posted_16", "raw_posted_16"},     {"invoke_posted_16", "raw_posted_16"},
      {"big_raw_fetch", "big_raw_fetch"},     {"big_channel", "big_raw_fetch"},
  };
  for (const auto& [name, baseline] : pairs) {
    const std::string title = name == baseline ? name : name + "/vs:" + baseline;
    benchmark::RegisterBenchmark(title.c_str(), [name, baseline](benchmark::State& s) { report(s, name, baseline); })
        ->UseManualTime()
        ->Iterations(1)
        ->Unit(benchmark::kMicrosecond);
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
