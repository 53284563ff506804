// The host's share of one bridge call, without an engine: decoding, origin classification,
// call-key check, access decision, dispatch and the answer, on the test backend. With the
// real access rules of the application (a local page and a remote page of an allowed
// origin) and for both transports.
#include <benchmark/benchmark.h>

#include "harbor/app/run.h"
#include "harbor/bridge/bridge.h"
#include "harbor/bridge/names.h"
#include "harbor/platform/test_double/test_backend.h"
#include "quorvane/context/build_context.h"

namespace {

using harbor::JsonValue;
namespace bridge = harbor::bridge;
namespace platform = harbor::platform;

// One application on a test backend, with one window made from the first entry of its configured
// windows. `backend` and `view` are borrowed pointers to objects kept alive through `app`, so they
// must not be used after it is gone.
struct Client {
  std::shared_ptr<harbor::Application> app;
  platform::TestBackend* backend = nullptr;
  platform::TestWebView* view = nullptr;

  Client() {
    auto owned = std::make_unique<platform::TestBackend>();
    // Taken before the unique_ptr is moved into the application: the move hands over ownership,
    // but the object keeps its address.
    backend = owned.get();
    app = std::make_shared<harbor::Application>(quorvane::build_application_context({}), "0123456789abcdefghij",
                                                std::move(owned));
    harbor::ApplicationHandle handle(app);
    // A failed set-up ends the process, since there is no benchmark state here that could carry an
    // error.
    if (!harbor::install_core(handle, bridge::make_rule_store_gate(app->context()))) std::abort();
    auto window = app->create_window(app->context().config.app.windows.at(0));
    if (!window) std::abort();
    // The cast to a reference throws std::bad_cast when the native window is not the test one, so
    // `view` is set whenever the constructor returns.
    view = &dynamic_cast<platform::TestWindow*>(window.value()->native())->test_webview();
  }
};

Client& client() {
  // Built on first use and then shared by the benchmarks. They fetch it before their loops, which
  // keeps the set-up out of the timings; scripts and listeners left behind by one benchmark are
  // still there for the next.
  static Client c;
  return c;
}

platform::SchemeRequest request(const std::string& origin) {
  platform::SchemeRequest r;
  r.method = "POST";
  // The call's name is percent-encoded in the path: %3A is ':' and %7C is '|', so this is
  // `plugin:app|version`.
  r.url = "ipc://localhost/plugin%3Aapp%7Cversion";
  r.headers = {{"Content-Type", "application/json"},
               {"Origin", origin},
               {std::string(bridge::kCallKeyHeader), client().app->call_key()},
               {std::string(bridge::kCallbackHeader), "123456"},
               {std::string(bridge::kErrorHeader), "654321"}};
  r.body = {'{', '}'};
  return r;
}

void protocol_call(benchmark::State& state, const std::string& origin) {
  Client& c = client();
  const auto prepared = request(origin);
  for (auto _ : state) {
    bool ok = false;
    // `ok` is captured by reference and read right after this statement, so the answer has to
    // arrive before scheme_request returns; a later or failed one ends in the error below.
    c.view->scheme_request("ipc", prepared, [&](platform::SchemeResponse r) {
      ok = *bridge::find_header(r.headers, bridge::kOutcomeHeader) == "ok";
    });
    if (!ok) state.SkipWithError("the call was not answered ok");
  }
}

void BM_ProtocolCallLocalPage(benchmark::State& state) { protocol_call(state, "https://app.quorvane.com"); }
void BM_ProtocolCallRemotePage(benchmark::State& state) { protocol_call(state, "http://localhost:3000"); }

void BM_PostedCallLocalPage(benchmark::State& state) {
  Client& c = client();
  // A posted message has no headers, so the callback ids and the call key that request() puts into
  // headers travel here as members of the text.
  const std::string text = JsonValue{{"cmd", "plugin:app|version"},
                                     {"callback", 123456},
                                     {"error", 654321},
                                     {"payload", JsonValue::object()},
                                     {"options", {{"customProtocolIpcBlocked", true}}},
                                     {std::string(bridge::kCallKeyMember), c.app->call_key()}}
                               .dump();
  for (auto _ : state) {
    c.view->post_message(text, "https://app.quorvane.com/");
    // The view keeps the scripts evaluated in it; clearing them in each round stops the list from
    // growing with the iteration count.
    c.view->clear_scripts();
  }
}

// The same call as the page's transport writes it (members in its order), which the host
// reads without a document of the whole text.
void BM_PostedCallPageForm(benchmark::State& state) {
  Client& c = client();
  const std::string text =
      R"({"cmd":"plugin:app|version","callback":123456,"error":654321,"options":{"headers":{"Content-Type":"application/json"},"customProtocolIpcBlocked":true},"payload":{},"__harborKey":")" +
      c.app->call_key() + R"("})";
  // One untimed call proves that the text is accepted: exactly one script must come back, and it
  // must run callback 123456, the success id, not 654321, the error id.
  c.view->post_message(text, "https://app.quorvane.com/");
  const auto answers = c.view->scripts();
  c.view->clear_scripts();
  if (answers.size() != 1 || answers[0].find("runCallback(123456,") == std::string::npos)
    return state.SkipWithError("the call was not answered by its callback");
  for (auto _ : state) {
    c.view->post_message(text, "https://app.quorvane.com/");
    c.view->clear_scripts();
  }
}

// Large bodies from the production page: "image|new" with a JSON pixel array of
// `state.range(0)` MB of text, then "resources|close"; and an "event|emit" of a payload of
// that size to one listener. Run one of them alone under /usr/bin/time -v for the peak
// memory (maximum resident set size) of the call.
std::vector<std::uint8_t> text_bytes(const std::string& text) { return {text.begin(), text.end()}; }

// Reuses the headers of request(), call key and JSON content type included, and replaces only the
// address and the body. `key_path` must already be percent-encoded.
platform::SchemeRequest call_request(const std::string& key_path, std::vector<std::uint8_t> body) {
  platform::SchemeRequest r = request("https://app.quorvane.com");
  r.url = "ipc://localhost/" + key_path;
  r.body = std::move(body);
  return r;
}

JsonValue answer_of(const platform::SchemeResponse& r) {
  return JsonValue::parse(r.body.begin(), r.body.end());
}

void BM_ImageNewLargeJsonBody(benchmark::State& state) {
  Client& c = client();
  const std::size_t megabytes = static_cast<std::size_t>(state.range(0));
  // Pixel values 0..255 in turn: 3.57 characters each with the comma.
  const std::size_t pixels = megabytes * 1000000 / 4 / 4;
  // For 60 MB, `pixels` is 3,750,000, which makes 15,000,000 values of about 3.57 characters, so
  // about 53.6 MB of text; `body_MB` reports the real size.
  std::string text = "{\"width\":" + std::to_string(pixels) + ",\"height\":1,\"rgba\":[";
  text.reserve(megabytes * 1000000 + 64);
  for (std::size_t i = 0; i < pixels * 4; ++i) {
    if (i) text += ',';
    text += std::to_string(i % 256);
  }
  text += "]}";
  for (auto _ : state) {
    // Each call consumes its body, so a new copy is made per iteration, with the clock stopped.
    state.PauseTiming();
    auto body = text_bytes(text);
    state.ResumeTiming();
    JsonValue rid;
    c.view->scheme_request("ipc", call_request("plugin%3Aimage%7Cnew", std::move(body)),
                           [&](platform::SchemeResponse r) { rid = answer_of(r); });
    if (!rid.is_number()) return state.SkipWithError(("image|new failed: " + rid.dump()).c_str());
    // Closing the image inside the loop keeps images from piling up over the iterations; this
    // second call is part of the measured time.
    const std::string close = JsonValue{{"rid", rid}}.dump();
    c.view->scheme_request("ipc", call_request("plugin%3Aresources%7Cclose", text_bytes(close)), [](platform::SchemeResponse) {});
  }
  state.counters["body_MB"] = static_cast<double>(text.size()) / 1e6;
}

void BM_EmitLargePayload(benchmark::State& state) {
  Client& c = client();
  const std::string listen =
      JsonValue{{"event", "big"}, {"target", {{"kind", "Any"}}}, {"handler", 7}}.dump();
  c.view->scheme_request("ipc", call_request("plugin%3Aevent%7Clisten", text_bytes(listen)), [](platform::SchemeResponse) {});
  const std::size_t megabytes = static_cast<std::size_t>(state.range(0));
  JsonValue payload = JsonValue::array();
  // Each string takes 993 bytes of text with its quotes and comma, so 60 gives 60,000 strings and
  // about 59.6 MB.
  for (std::size_t i = 0; i < megabytes * 1000; ++i) payload.push_back(std::string(990, 'x'));
  const std::string text = JsonValue{{"event", "big"}, {"payload", payload}}.dump();
  // Frees the array once its text exists, so that it is not held in memory during the measured
  // calls.
  payload = nullptr;
  for (auto _ : state) {
    state.PauseTiming();
    auto body = text_bytes(text);
    state.ResumeTiming();
    bool ok = false;
    c.view->scheme_request("ipc", call_request("plugin%3Aevent%7Cemit", std::move(body)), [&](platform::SchemeResponse r) {
      ok = *bridge::find_header(r.headers, bridge::kOutcomeHeader) == "ok";
    });
    // Drops the recorded scripts after each emit, before they can add up across iterations.
    c.view->clear_scripts();
    if (!ok) return state.SkipWithError("emit failed");
  }
  state.counters["body_MB"] = static_cast<double>(text.size()) / 1e6;
}

BENCHMARK(BM_ProtocolCallLocalPage);
BENCHMARK(BM_ProtocolCallRemotePage);
BENCHMARK(BM_PostedCallLocalPage);
BENCHMARK(BM_PostedCallPageForm);
BENCHMARK(BM_ImageNewLargeJsonBody)->Arg(60)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_EmitLargePayload)->Arg(60)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
