// The page bridge's round trip in a real WebKitGTK page against the engine's own round
// trips: an invoke on the custom protocol against a fetch to an empty custom-scheme handler
// (empty, and with the invoke's body and headers), an invoke on the posted-message
// transport against a posted message answered by an evaluated script (a bare one, and one
// as long as the invoke's), each one at a time
// and with 16 in flight; 1 MB of bytes as raw argument and answer against a fetch carrying
// the same bytes and headers; and a 10 MB raw answer through the channel fetch route
// against a raw scheme fetch of 10 MB.
//
// The pages time themselves (cross-origin isolated, so performance.now() has a 20 us step),
// each bridge call and its baseline in alternating blocks, in one run of the client before
// the benchmarks report; each benchmark's time is the mean per call, with p50, p99, calls
// per second, the ratios to its engine baseline (p50, mean, calls per second: above 1 is
// slower), what each call asked of the host (requests, preflights, posted messages) and the
// host's own time per call (`host_us`, the median from a request's arrival at its handler to
// its answer) as counters. Run under a display: `xvfb-run -a build/linux/benchmarks/bench_bridge_roundtrip`;
// HARBOR_BENCH_ONLY=protocol_1,posted_16,... runs only those phases (for a profile).
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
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

// Must equal the size that bigPair() in the page script checks for; any other length makes the
// page throw and report an error.
constexpr std::size_t kBig = 10 * 1024 * 1024;

constexpr char kSuite[] = R"js(
const B = window.__harborBridge;
const report = (o) => window.webkit.messageHandlers.ipc.postMessage('report:' + JSON.stringify(o));
const pending = new Map();
let seq = 0;
window.__rawDone = (id) => { const done = pending.get(id); pending.delete(id); done(); };
const rawPosted = () => new Promise((resolve) => { const id = ++seq; pending.set(id, resolve); window.webkit.messageHandlers.ipc.postMessage('raw:' + id); });
// The engine's posted round trip with what an invoke carries: a message as long as an
// invoke's (the same members, the call key's length), answered by a script of the shape of
// the bridge's answer, a call with two arguments. (A call with one JSON argument is run by
// the engine without compiling it, as JSONP; one with two is compiled each time.)
const likeText = JSON.stringify({ cmd: 'plugin:bench|noop', callback: 4000000000, error: 4000000000,
  options: { headers: { 'Content-Type': 'application/json' }, customProtocolIpcBlocked: true }, payload: {}, __harborKey: 'bench-call-key-0000' });
const rawPostedLikeInvoke = () => new Promise((resolve) => { const id = ++seq; pending.set(id, resolve); window.webkit.messageHandlers.ipc.postMessage('raw:' + id + ':' + likeText); });
const rawFetch = () => fetch('raw://localhost/empty', { method: 'POST' }).then((r) => r.arrayBuffer());
const invoke = () => B.invoke('plugin:bench|noop');
const phase = (name) => window.webkit.messageHandlers.ipc.postMessage('phase:' + name);
const only = new URLSearchParams(location.search).get('only');
const wanted = (name) => !only || only.split(',').includes(name);
const side = new URLSearchParams(location.search).get('side');
// The engine's round trip with what an invoke carries: a JSON body and the bridge's headers
// (a second baseline: the body's trip to the host is the engine's cost, not the bridge's).
const rawFetchLikeInvoke = () => fetch('raw://localhost/empty', { method: 'POST', body: '{}', headers: {
  'Content-Type': 'application/json', 'Harbor-Ok-Id': '1', 'Harbor-Fail-Id': '2', 'Harbor-Key': 'k' } }).then((r) => r.json());

// The page's clock is coarse (20 us when cross-origin isolated), so a sample is a multiple of
// its step; the p50 is read from the samples as grouped data (the step being the bin) so that
// a ratio of two p50s does not jump by whole steps.
function groupedMedian(s) {
  let step = Infinity;
  for (let i = 1; i < s.length; i++) if (s[i] > s[i - 1]) step = Math.min(step, s[i] - s[i - 1]);
  const mid = s[Math.floor(s.length / 2)];
  if (!isFinite(step)) return mid;
  let below = 0, within = 0;
  for (const v of s) { if (v < mid - step / 2) below++; else if (v <= mid + step / 2) within++; }
  return mid - step / 2 + ((s.length / 2 - below) / within) * step;
}
function stats(samples, total) {
  const s = samples.slice().sort((a, b) => a - b);
  const at = (q) => s[Math.min(s.length - 1, Math.floor(q * s.length))];
  return { p50: groupedMedian(s), p99: at(0.99), mean: total / s.length, perSecond: s.length / (total / 1000), calls: s.length };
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
async function pair(name, call, baseline, inFlight, calls = 400, warmUp = 200) {
  if (!wanted(name)) return [undefined, undefined];
  if (side === 'bridge') baseline = call;
  if (side === 'raw') call = baseline;
  phase(name);
  for (let i = 0; i < warmUp; i++) { await call(); await baseline(); }
  const a = { samples: [], total: 0 }, b = { samples: [], total: 0 };
  for (let round = 0; round < 8; round++) {
    for (const [side, f] of round % 2 ? [[b, baseline], [a, call]] : [[a, call], [b, baseline]]) {
      const r = await block(f, calls * Math.min(inFlight, 4), inFlight);
      side.samples.push(...r.samples);
      side.total += r.total;
    }
  }
  return [a, b].map((side) => Object.assign(stats(side.samples, side.total), { sent: warmUp + side.samples.length }));
}
// 10 MB answers, the bridge's and the engine's in turn, `rounds` of each after one of each
// to warm up.
async function bigPair(name, call, baseline, rounds) {
  if (!wanted(name)) return [undefined, undefined];
  phase(name);
  const sides = [{ f: call, samples: [], total: 0 }, { f: baseline, samples: [], total: 0 }];
  for (let round = -1; round < rounds; round++) {
    for (const side of round % 2 ? sides : sides.slice().reverse()) {
      const s = performance.now();
      const size = await side.f();
      if (size !== 10 * 1024 * 1024) throw new Error('size ' + size);
      if (round < 0) continue;
      side.samples.push(performance.now() - s);
      side.total += performance.now() - s;
    }
  }
  return sides.map((side) => Object.assign(stats(side.samples, side.total), { sent: rounds + 1 }));
}
const viaChannel = () => new Promise((resolve) => {
  const id = B.transformCallback((m) => { if (!m.end) resolve(m.message.byteLength); }, false);
  B.invoke('plugin:bench|big', { channel: '__CHANNEL__:' + id });
});
const viaRawFetch = () => fetch('raw://localhost/big', { method: 'POST' }).then((r) => r.arrayBuffer()).then((b) => b.byteLength);
// 1 MB of bytes to the host and back: as the bridge's raw argument and answer, and as the
// engine's own fetch with the same body and headers.
const megabyte = new Uint8Array(1024 * 1024).map((_, i) => i & 255);
const checked = (b) => { if (b.byteLength !== megabyte.length) throw new Error('echo size ' + b.byteLength); };
const echoBytes = () => B.invoke('plugin:bench|echo', megabyte).then(checked);
const rawEchoBytes = () => fetch('raw://localhost/echo', { method: 'POST', body: megabyte, headers: {
  'Content-Type': 'application/octet-stream', 'Harbor-Ok-Id': '1', 'Harbor-Fail-Id': '2', 'Harbor-Key': 'k' } })
  .then((r) => r.arrayBuffer()).then(checked);

// The page's own work per call, with the engine saturated: 1000 calls started back to back,
// then awaited; the time to start them and the whole time, per call. Beside the bridge: a
// fetch to the bridge's own protocol address with its body and headers (the same host work,
// none of the bridge's script) and the raw fetch. Only when asked for by name.
const ipcAddress = B.convertFileSrc('plugin:bench|noop', 'ipc');
const ipcInit = (ok, fail) => ({ method: 'POST', body: '{}', headers: {
  'Content-Type': 'application/json', 'Harbor-Ok-Id': String(ok), 'Harbor-Fail-Id': String(fail),
  'Harbor-Key': 'bench-call-key-0000' } });
let fetchIds = 0;
const ipcFetchLikeInvoke = () => fetch(ipcAddress, ipcInit(++fetchIds, ++fetchIds)).then((r) => r.json());
// The least page script any bridge call must run, through the bridge's own members: the
// call's promise, its two once-callbacks registered by transformCallback, the fetch with
// the invoke's body and headers, the answer's two headers read, and runCallback. Between
// it and the fetch above lies the page side's required share; between invoke and it, what
// the bridge's own page code adds. Only when named.
const leastCall = () => new Promise((resolve, reject) => {
  const ok = B.transformCallback((d) => { B.unregisterCallback(fail); resolve(d); }, true);
  const fail = B.transformCallback((d) => { B.unregisterCallback(ok); reject(d); }, true);
  fetch(ipcAddress, ipcInit(ok, fail)).then((r) => {
    const target = r.headers.get('Harbor-Outcome') === 'ok' ? ok : fail;
    const type = (r.headers.get('Content-Type') || '').split(',')[0];
    return (type === 'application/json' ? r.json() : r.text()).then((d) => B.runCallback(target, d));
  });
});
async function saturated(calls) {
  if (!only || !wanted('saturated')) return undefined;
  phase('saturated');
  const start = async (f, n) => {
    const started = [];
    const t0 = performance.now();
    for (let i = 0; i < n; i++) started.push(f());
    const t1 = performance.now();
    await Promise.all(started);
    return [(t1 - t0) * 1000 / n, (performance.now() - t0) * 1000 / n];
  };
  const out = {};
  for (const name in calls) out[name] = { start_us: [], per_call_us: [] };
  for (let round = -2; round < 10; round++) {
    const names = Object.keys(calls);
    if (round % 2) names.reverse();
    for (const name of names) {
      const [s, t] = await start(calls[name], round < 0 ? 300 : 1000);
      if (round < 0) continue;
      out[name].start_us.push(s);
      out[name].per_call_us.push(t);
    }
  }
  return out;
}

(async () => {
  const out = { isolated: window.crossOriginIsolated };
  try {
    if (location.pathname === '/protocol') {
      out.saturated = await saturated({ invoke, ipc_fetch: ipcFetchLikeInvoke, raw_fetch: rawFetchLikeInvoke });
      // The host's and the wire's share without the bridge's page script, and the page
      // script's share split in two: only when named.
      if (only) {
        [out.ipc_fetch_1, out.raw_fetch_like_ipc_1] = await pair('ipc_fetch_1', ipcFetchLikeInvoke, rawFetchLikeInvoke, 1);
        [out.ipc_fetch_16, out.raw_fetch_like_ipc_16] = await pair('ipc_fetch_16', ipcFetchLikeInvoke, rawFetchLikeInvoke, 16);
        [out.least_call_1, out.ipc_fetch_like_least_1] = await pair('least_1', leastCall, ipcFetchLikeInvoke, 1);
        [out.least_call_16, out.ipc_fetch_like_least_16] = await pair('least_16', leastCall, ipcFetchLikeInvoke, 16);
        [out.invoke_over_least_1, out.least_call_like_invoke_1] = await pair('over_least_1', invoke, leastCall, 1);
        [out.invoke_over_least_16, out.least_call_like_invoke_16] = await pair('over_least_16', invoke, leastCall, 16);
      }
      [out.invoke_protocol_1, out.raw_fetch_1] = await pair('protocol_1', invoke, rawFetch, 1);
      [out.invoke_protocol_like_1, out.raw_fetch_like_invoke_1] = await pair('protocol_like_1', invoke, rawFetchLikeInvoke, 1);
      [out.invoke_protocol_16, out.raw_fetch_16] = await pair('protocol_16', invoke, rawFetch, 16);
      [out.invoke_protocol_like_16, out.raw_fetch_like_invoke_16] = await pair('protocol_like_16', invoke, rawFetchLikeInvoke, 16);
      [out.echo_1mb, out.raw_echo_1mb] = await pair('echo_1mb', echoBytes, rawEchoBytes, 1, 10, 10);
      [out.big_channel, out.big_raw_fetch] = await bigPair('big', viaChannel, viaRawFetch, 6);
    } else {
      [out.invoke_posted_1, out.raw_posted_1] = await pair('posted_1', invoke, rawPosted, 1);
      [out.invoke_posted_like_1, out.raw_posted_like_invoke_1] = await pair('posted_like_1', invoke, rawPostedLikeInvoke, 1);
      [out.invoke_posted_16, out.raw_posted_16] = await pair('posted_16', invoke, rawPosted, 16);
      [out.invoke_posted_like_16, out.raw_posted_like_invoke_16] = await pair('posted_like_16', invoke, rawPostedLikeInvoke, 16);
    }
  } catch (e) {
    out.error = String(e);
  }
  phase('');
  report(out);
})();
)js";

std::string page(bool block_protocol) {
  // With connect-src limited to the page's own origin, a fetch to the `ipc` scheme is refused,
  // which leaves posted messages as the way to the host. The policy says nothing of scripts, so
  // the inline suite still runs.
  std::string csp = block_protocol ? "<meta http-equiv=\"Content-Security-Policy\" content=\"connect-src 'self'\">" : "";
  return "<!doctype html><html><head><title>bench</title>" + csp + "</head><body><script>" + kSuite +
         "</script></body></html>";
}

// The pages come over loopback HTTP: WebKit isolates (COOP/COEP) only http(s) pages.
class PageServer {
 public:
  // Binds to port 0 of the loopback address, so the system picks a free port, and getsockname()
  // reads back which one. On a failure the constructor returns early: the port stays 0 and no
  // thread is started, which is why the destructor asks joinable().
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
    // Started last, when the socket is listening and the port is known. The thread uses `this`, so
    // the object has to stay in place until the destructor has joined it.
    m_thread = std::thread([this] { serve(); });
  }
  ~PageServer() {
    // The order matters. The flag ends the loop if the thread is busy with a connection,
    // shutdown() wakes it if it is blocked in accept(), which close() alone does not do on Linux,
    // and join() then waits for it to leave.
    m_stop = true;
    ::shutdown(m_listener, SHUT_RDWR);
    ::close(m_listener);
    if (m_thread.joinable()) m_thread.join();
  }
  std::string origin() const { return "http://127.0.0.1:" + std::to_string(m_port); }

 private:
  // Serves one connection at a time, one request each, and closes it after the answer. A negative
  // accept() ends the thread; this is also how the destructor stops it.
  void serve() {
    while (!m_stop) {
      const int client = ::accept(m_listener, nullptr, nullptr);
      if (client < 0) return;
      std::string request;
      char buffer[4096];
      // A request may arrive in several pieces, so reading goes on until the blank line that ends
      // the headers. If the peer closes first, the loop stops and whatever has arrived is matched
      // as it is.
      while (request.find("\r\n\r\n") == std::string::npos) {
        const ssize_t n = ::recv(client, buffer, sizeof buffer, 0);
        if (n <= 0) break;
        request.append(buffer, static_cast<std::size_t>(n));
      }
      // The path must be followed by a space or a question mark: `/protocol?only=big` matches
      // `/protocol`, but `/protocols` does not.
      auto is = [&](const std::string& path) { return request.starts_with("GET " + path + " ") || request.starts_with("GET " + path + "?"); };
      const bool known = is("/protocol") || is("/posted");
      // Both pages carry the same script, which picks its phases by the path; only `/posted` gets
      // the policy that blocks the protocol.
      const std::string body = known ? page(is("/posted")) : "not found";
      // The opener and embedder headers together make the page cross-origin isolated, on which the
      // finer step of its clock depends.
      const std::string answer = std::string("HTTP/1.1 ") + (known ? "200 OK" : "404 Not Found") +
                                 "\r\nContent-Type: text/html\r\nCross-Origin-Opener-Policy: same-origin\r\n"
                                 "Cross-Origin-Embedder-Policy: require-corp\r\nContent-Length: " +
                                 std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
      // send() may take only part of the answer, so the loop continues from the first unsent byte.
      // MSG_NOSIGNAL turns a connection closed by the peer into an error return instead of a
      // SIGPIPE, which would end the process.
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
  // Atomic because the destructor sets it on one thread while serve() reads it on another.
  std::atomic<bool> m_stop{false};
  std::thread m_thread;
};

// A gate that looks at none of its arguments: every address counts as local and every command gets
// an empty list of grants. The cost of real access rules therefore stays out of the round trips
// measured here.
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

// The pages come from an http origin, so an answer on a custom scheme is cross-origin to them. The
// allow-origin header lets the script read it, and the resource policy admits it under the page's
// require-corp embedder policy. The body is taken by value: callers that own one can move it in,
// others pay for a copy.
platform::SchemeResponse bytes_answer(std::string content_type, std::vector<std::uint8_t> body) {
  platform::SchemeResponse r;
  r.headers = {{"Content-Type", std::move(content_type)},
               {"Access-Control-Allow-Origin", "*"},
               {"Cross-Origin-Resource-Policy", "cross-origin"}};
  r.body = std::move(body);
  return r;
}

// Filled by the reports of both pages, which are merged by member name. An `error` from the first
// page outlives the second page's report unless that one brings its own.
JsonValue g_results = JsonValue::object();

// What the engine asked of the host in each phase of the pages: requests by scheme and
// method, and posted messages.
std::map<std::string, std::map<std::string, double>> g_counts;
// The host's own time per call, by phase and scheme: from the request's arrival at the
// handler to its answer (protocol), or the posted message's handling with its answer.
std::map<std::string, std::map<std::string, std::vector<double>>> g_host_us;
// The phase the page has last announced; while it is empty, count() and host_time() record
// nothing. These globals have no lock and rely on the message and scheme handlers running on one
// thread.
std::string g_phase;
using Clock = std::chrono::steady_clock;
// Records the microseconds since `since` under the phase current at the time of the answer, not of
// the arrival. Warm-up calls are included, as the page announces a phase before it warms up.
void host_time(const std::string& scheme, Clock::time_point since) {
  if (!g_phase.empty())
    g_host_us[g_phase][scheme].push_back(std::chrono::duration<double, std::micro>(Clock::now() - since).count());
}
// Takes a copy because nth_element reorders its input. For an even count it returns the upper of
// the two middle values: {1, 2, 3, 4} gives 3. An empty list gives 0, so a scheme without samples
// reports 0.
double median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2), v.end());
  return v[v.size() / 2];
}
void count(const std::string& what) {
  if (!g_phase.empty()) g_counts[g_phase][what] += 1;
}

// Runs both pages from start to end and leaves their figures in the globals above; main() only
// reports them afterwards. It returns false when the set-up fails, the loop ends with a code other
// than 0, or a page has reported an error.
bool measure() {
  // Set before the backend is created, so that the engine finds it in the environment. The last
  // argument, 0, keeps a value the user has already set.
  if (geteuid() == 0) setenv("WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS", "1", 0);
  // A data directory of its own for each process, so that concurrent runs do not share state and
  // the user's own data is left alone. It is removed once the loop has ended.
  const auto data = std::filesystem::temp_directory_path() / ("harbor-bench-bridge-" + std::to_string(getpid()));
  setenv("XDG_DATA_HOME", data.c_str(), 1);
  auto backend = platform::make_backend();
  if (!backend) {
    std::cerr << "no backend: " << backend.error().message << "\n";
    return false;
  }
  harbor::ApplicationContext context;
  context.config.identifier = "com.quorvane.bench";
  // The call key must be the one written out in the page script, whose ipcInit() sends it by hand
  // in the phases that call the protocol without the bridge's invoke.
  auto app = std::make_shared<harbor::Application>(std::move(context), "bench-call-key-0000", std::move(backend).value());
  harbor::ApplicationHandle handle(app);
  if (!harbor::install_core(handle, std::make_shared<AllowAll>())) return false;
  // One shared buffer serves both the `big` command and the raw scheme's `/big`, so the two sides
  // of that phase deliver the same bytes.
  const auto big = std::make_shared<const bridge::Bytes>(kBig, 5);
  // The handler returns true when it has answered, by resolve or by reject, and false for a
  // command it does not know. The lambda holds its own reference to the buffer.
  bridge::Bridge::of(handle).register_module("bench", [big](bridge::Invoke& invoke) {
    if (invoke.command == "noop") {
      invoke.resolve(JsonValue(nullptr));
    } else if (invoke.command == "echo") {
      invoke.resolve(std::move(invoke.body));  // as the raw echo hands its body back
    } else if (invoke.command == "big") {
      // The page's clock for `big` stops at the channel message, not at the answer to the invoke,
      // so the bytes are sent first and the resolve merely finishes the call.
      auto channel = invoke.channel_arg("channel");
      if (!channel) return invoke.reject(channel.error().message), true;
      if (auto sent = (*channel)->send(*big); !sent) return invoke.reject(sent.error().message), true;
      invoke.resolve(JsonValue(nullptr));
    } else {
      return false;
    }
    return true;
  });

  // Lives until measure() returns, which is after the event loop has ended, so both pages can load
  // from it.
  PageServer server;
  // HARBOR_BENCH_ONLY (phase names, comma-separated) runs only those phases, for a profile of one.
  const char* only = std::getenv("HARBOR_BENCH_ONLY");
  std::string query = only ? std::string("?only=") + only : "";
  // Joins the second parameter with '?' or '&' as needed: with both variables set, the query reads
  // `?only=big&side=raw`. With `side` given, the page runs that one side in both places of a pair.
  if (const char* side = std::getenv("HARBOR_BENCH_SIDE")) query += (query.empty() ? "?side=" : "&side=") + std::string(side);
  // Opens a window on a page of the server. Both pages get the same query, so a selection of
  // phases holds for the two of them.
  auto open = [app, origin = server.origin(), query](const std::string& label, const std::string& path) {
    harbor::WindowSettings settings;
    settings.label = label;
    settings.title = "bench " + label;
    settings.width = 400;
    settings.height = 300;
    settings.url = harbor::WindowUrl{harbor::support::Url::parse(origin + path + query).value()};
    return app->create_window(settings).ok();
  };
  // Counts the finished pages. The message handler holds it by reference, which works because it
  // runs inside the event loop below, while this frame still exists.
  int reports = 0;
  // Must be installed before a window is created, as it supplies that window's handlers. It starts
  // from the bridge's own options and wraps them with counting and timing, so the calls still take
  // the bridge's real path.
  app->set_webview_options([handle, app, big, &reports, open](const harbor::WindowSettings& settings) {
    auto options = bridge::make_webview_options(handle, settings);
    // Keeps the bridge's own handler before the entry is replaced; the wrapper below forwards to
    // it.
    auto bridge_protocol = options.schemes["ipc"];
    options.schemes["ipc"] = [bridge_protocol](platform::SchemeRequest request, platform::SchemeResponder respond) {
      count("ipc " + request.method);
      // `since` is captured while the argument is being built, so before the bridge sees the
      // request. The time is taken before respond() is called, which leaves the hand-over to the
      // engine out of the figure.
      bridge_protocol(std::move(request), [respond = std::move(respond), since = Clock::now()](platform::SchemeResponse r) {
        host_time("ipc", since);
        respond(std::move(r));
      });
    };
    // The baseline's handler, told apart by the address: `/big` and `/echo` first, then, for the
    // other address, by whether the request has a body.
    options.schemes["raw"] = [big](platform::SchemeRequest request, platform::SchemeResponder respond) {
      count("raw " + request.method);
      // Replaces the responder with one that records the time and then calls the original, so that
      // all the returns below are timed without further code. The right side moves the old
      // responder into the lambda before the assignment.
      respond = [respond = std::move(respond), since = Clock::now()](platform::SchemeResponse r) {
        host_time("raw", since);
        respond(std::move(r));
      };
      // `*big` is copied into the answer, so the baseline's host time contains one 10 MB copy per
      // call.
      if (request.url.find("/big") != std::string::npos) return respond(bytes_answer("application/octet-stream", *big));
      if (request.url.find("/echo") != std::string::npos)
        return respond(bytes_answer("application/octet-stream", std::move(request.body)));
      // A request with a body comes from the baseline that imitates an invoke, and its script
      // parses the answer as JSON. It therefore needs valid JSON, here the four characters of
      // `null`, the same value the `noop` command resolves with.
      if (!request.body.empty()) return respond(bytes_answer("application/json", {'n', 'u', 'l', 'l'}));
      respond(bytes_answer("application/octet-stream", {}));
    };
    // Copied because `settings` is only a reference, while the message handler goes on using the
    // label after this function has returned.
    const std::string label = settings.label;
    auto bridge_messages = options.on_posted_message;
    options.on_posted_message = [=, &reports](platform::PostedMessage message) {
      // Checked first and returned from at once, so that announcements are neither counted nor
      // passed to the bridge. `phase:big` sets the phase to `big`; a bare `phase:` clears it,
      // which the page does just before it reports, so the report is not counted either.
      if (message.body.starts_with("phase:")) {
        g_phase = message.body.substr(6);
        return;
      }
      count(message.body.starts_with("raw:") ? "raw posted" : "ipc posted");
      const auto since = Clock::now();
      if (message.body.starts_with("raw:")) {
        // The search starts after the four characters of `raw:`. For `raw:12` it finds nothing and
        // the id is the rest of the text; for `raw:12:{...}` it finds position 6, and the id is
        // the two characters from 4 on.
        const auto end = message.body.find(':', 4);
        const bool like = end != std::string::npos;
        const std::string id = message.body.substr(4, end - 4);
        // The answer has the same shape as its request's kind: the long message is answered by a
        // script with two arguments, the bare one by a script with one. The page resolves the
        // promise stored under this id.
        if (auto window = app->get_window(label))
          window->native()->webview()->evaluate_script(like ? "window.__rawDone(" + id + ", null)" : "window.__rawDone(" + id + ")");
        host_time("raw", since);
      } else if (message.body.starts_with("report:")) {
        // Merges by member, so the second page adds its results to those of the first. The first
        // report opens the posted-message page, the second ends the loop with code 0.
        g_results.update(JsonValue::parse(message.body.substr(7)));
        // The posted-message page runs after the protocol page, never at the same time.
        if (++reports == 1) open("posted", "/posted");
        else app->backend().quit(0);
      } else {
        // Everything without one of the three prefixes belongs to the bridge. The time covers its
        // handler up to the return, which includes the answer because `noop` resolves within the
        // call.
        bridge_messages(std::move(message));
        host_time("ipc", since);
      }
    };
    return options;
  });
  // Blocks until the second report calls quit(). The first window is opened from inside the loop,
  // when the options installed above are in place.
  const int code = app->backend().run([&] { open("main", "/protocol"); });
  std::filesystem::remove_all(data);
  if (g_results.contains("error")) std::cerr << "page error: " << g_results["error"] << "\n";
  return code == 0 && !g_results.contains("error");
}

// One measured case: its results, its baseline's, and the phase whose counts are its own.
struct Case {
  // `name` and `baseline` are members of the page's report; where the two are equal, the row is
  // the baseline itself and gets no ratios.
  std::string name;
  std::string baseline;
  // Must be the name the page passes to phase(), since the host's counts and times are stored
  // under it.
  std::string phase;
};

// Which scheme a side's requests go to: the bridge's "ipc", or the baseline's "raw".
std::string scheme_of(const std::string& name) {
  // Goes by the start of the name alone: `echo_1mb` is the bridge's and `raw_echo_1mb` the
  // baseline's. A new case whose name has none of these beginnings is counted as `raw`.
  return name.starts_with("invoke") || name.starts_with("echo") || name.starts_with("big_channel") ||
                 name.starts_with("ipc_fetch") || name.starts_with("least")
             ? "ipc"
             : "raw";
}

// `sides`: the names of both sides of the case's phase.
void report(benchmark::State& state, const Case& c, const std::vector<std::string>& sides) {
  // Both members must exist; main() registers a case only after checking that they do.
  const JsonValue& r = g_results[c.name];
  const JsonValue& b = g_results[c.baseline];
  // The page reports milliseconds and manual time is in seconds, hence the division: a mean of
  // 0.25 becomes 0.00025 s and is shown as 250 us. No call is made here; the single iteration only
  // hands over the figure.
  for (auto _ : state) state.SetIterationTime(r["mean"].get<double>() / 1000.0);
  state.counters["p50_us"] = r["p50"].get<double>() * 1000;
  state.counters["p99_us"] = r["p99"].get<double>() * 1000;
  state.counters["calls_per_s"] = r["perSecond"].get<double>();
  // The engine's work per call. Where both sides of a phase go to the same scheme, its
  // counts are both sides' together, over both sides' calls.
  const std::string scheme = scheme_of(c.name);
  auto& counts = g_counts[c.phase];
  // Example: in `protocol_1` the two sides use different schemes, so the bridge's requests are
  // divided by its own 3400 calls. In `least_1` both sides use `ipc`, so their joint count is
  // divided by 6800.
  double sent = 0;
  for (const std::string& side : sides)
    if (scheme_of(side) == scheme) sent += g_results[side]["sent"].get<double>();
  // The keys are those that count() was given, such as `ipc POST`. Reading an absent one yields 0,
  // so the posted-message cases show no requests and the protocol cases no posted messages.
  state.counters["requests_per_call"] = counts[scheme + " POST"] / sent;
  state.counters["preflights_per_call"] = counts[scheme + " OPTIONS"] / sent;
  state.counters["posted_per_call"] = counts[scheme + " posted"] / sent;
  state.counters["host_us"] = median(g_host_us[c.phase][scheme]);
  // A baseline compared with itself would only give ratios of 1, so those counters are left off
  // its row.
  if (c.name != c.baseline) {
    state.counters["p50_ratio"] = r["p50"].get<double>() / b["p50"].get<double>();
    state.counters["mean_ratio"] = r["mean"].get<double>() / b["mean"].get<double>();
    // Above 1 when the bridge makes fewer calls a second than its baseline.
    state.counters["calls_per_s_ratio"] = b["perSecond"].get<double>() / r["perSecond"].get<double>();
  }
}

}  // namespace

int main(int argc, char** argv) {
  // Comes first, so that the library takes its own flags out of the arguments. The pages then run
  // in full before anything is registered; a benchmark filter narrows the report, not the
  // measurement.
  benchmark::Initialize(&argc, argv);
  if (!measure()) {
    std::cerr << "the pages did not finish their measurements\n";
    return 1;
  }
  std::cerr << "cross-origin isolated: " << g_results.value("isolated", false) << "\n";
  // Each phase has two rows, the baseline alone and the bridge against it. The strings must match
  // the members of `out` and the phase names in the page script, because a case whose results are
  // not found is passed over silently.
  const std::vector<Case> cases = {
      {"raw_fetch_1", "raw_fetch_1", "protocol_1"},
      {"invoke_protocol_1", "raw_fetch_1", "protocol_1"},
      {"raw_fetch_like_invoke_1", "raw_fetch_like_invoke_1", "protocol_like_1"},
      {"invoke_protocol_like_1", "raw_fetch_like_invoke_1", "protocol_like_1"},
      {"raw_fetch_16", "raw_fetch_16", "protocol_16"},
      {"invoke_protocol_16", "raw_fetch_16", "protocol_16"},
      {"raw_fetch_like_invoke_16", "raw_fetch_like_invoke_16", "protocol_like_16"},
      {"invoke_protocol_like_16", "raw_fetch_like_invoke_16", "protocol_like_16"},
      {"raw_fetch_like_ipc_1", "raw_fetch_like_ipc_1", "ipc_fetch_1"},
      {"ipc_fetch_1", "raw_fetch_like_ipc_1", "ipc_fetch_1"},
      {"raw_fetch_like_ipc_16", "raw_fetch_like_ipc_16", "ipc_fetch_16"},
      {"ipc_fetch_16", "raw_fetch_like_ipc_16", "ipc_fetch_16"},
      {"ipc_fetch_like_least_1", "ipc_fetch_like_least_1", "least_1"},
      {"least_call_1", "ipc_fetch_like_least_1", "least_1"},
      {"ipc_fetch_like_least_16", "ipc_fetch_like_least_16", "least_16"},
      {"least_call_16", "ipc_fetch_like_least_16", "least_16"},
      {"least_call_like_invoke_1", "least_call_like_invoke_1", "over_least_1"},
      {"invoke_over_least_1", "least_call_like_invoke_1", "over_least_1"},
      {"least_call_like_invoke_16", "least_call_like_invoke_16", "over_least_16"},
      {"invoke_over_least_16", "least_call_like_invoke_16", "over_least_16"},
      {"raw_posted_1", "raw_posted_1", "posted_1"},
      {"invoke_posted_1", "raw_posted_1", "posted_1"},
      {"raw_posted_like_invoke_1", "raw_posted_like_invoke_1", "posted_like_1"},
      {"invoke_posted_like_1", "raw_posted_like_invoke_1", "posted_like_1"},
      {"raw_posted_16", "raw_posted_16", "posted_16"},
      {"invoke_posted_16", "raw_posted_16", "posted_16"},
      {"raw_posted_like_invoke_16", "raw_posted_like_invoke_16", "posted_like_16"},
      {"invoke_posted_like_16", "raw_posted_like_invoke_16", "posted_like_16"},
      {"raw_echo_1mb", "raw_echo_1mb", "echo_1mb"},
      {"echo_1mb", "raw_echo_1mb", "echo_1mb"},
      {"big_raw_fetch", "big_raw_fetch", "big"},
      {"big_channel", "big_raw_fetch", "big"},
  };
  // Present only when HARBOR_BENCH_ONLY names `saturated`; otherwise the page returns undefined
  // for it and the member never reaches the report.
  if (g_results.contains("saturated")) {
    // Medians of the rounds, each case against the raw fetch.
    const JsonValue& sat = g_results["saturated"];
    // The page keeps ten measured rounds per case after two to warm up, so this gives the sixth
    // smallest of ten values.
    auto median_of = [](const JsonValue& values) {
      std::vector<double> v;
      for (const auto& x : values) v.push_back(x.get<double>());
      return median(v);
    };
    // These are the names under which the page passes its three calls to saturated().
    for (const std::string name : {"invoke", "ipc_fetch", "raw_fetch"}) {
      // `name` is captured by value because the loop variable is gone when the benchmark runs;
      // `sat` refers into the global results, which remain.
      benchmark::RegisterBenchmark(("saturated_" + name).c_str(), [&sat, name, median_of](benchmark::State& s) {
        const double per_call = median_of(sat[name]["per_call_us"]);
        // The page has already converted these times to microseconds, so 1e6 turns them into
        // seconds, unlike the milliseconds in report().
        for (auto _ : s) s.SetIterationTime(per_call / 1e6);
        s.counters["start_us"] = median_of(sat[name]["start_us"]);
        s.counters["per_call_us"] = per_call;
        // Reads back the counter set two statements earlier, so it has to come after it. For
        // `raw_fetch` both ratios are 1.
        s.counters["start_ratio"] = s.counters["start_us"] / median_of(sat["raw_fetch"]["start_us"]);
        s.counters["per_call_ratio"] = per_call / median_of(sat["raw_fetch"]["per_call_us"]);
      })->UseManualTime()->Iterations(1)->Unit(benchmark::kMicrosecond);
    }
  }
  // Each phase's two sides, one row each.
  std::map<std::string, std::vector<std::string>> sides;
  // Completed before any case is registered, so that report() sees both sides of a phase whichever
  // row it is printing.
  for (const Case& c : cases) sides[c.phase].push_back(c.name);
  for (const Case& c : cases) {
    // A case the pages were told to leave out (HARBOR_BENCH_ONLY) has no results.
    if (!g_results.contains(c.name) || !g_results.contains(c.baseline)) continue;
    // The bridge's row names its opponent, as in `invoke_protocol_1/vs:raw_fetch_1`; the
    // baseline's row is just `raw_fetch_1`.
    const std::string title = c.name == c.baseline ? c.name : c.name + "/vs:" + c.baseline;
    // The case is copied into the lambda, but `sides` is held by reference and must live until the
    // benchmarks have run.
    benchmark::RegisterBenchmark(title.c_str(), [c, &sides](benchmark::State& s) { report(s, c, sides[c.phase]); })
        ->UseManualTime()
        ->Iterations(1)
        ->Unit(benchmark::kMicrosecond);
  }
  // The registered lambdas run only here, while `sides` is still in scope.
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
