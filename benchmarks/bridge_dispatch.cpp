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

struct Client {
  std::shared_ptr<harbor::Application> app;
  platform::TestBackend* backend = nullptr;
  platform::TestWebView* view = nullptr;

  Client() {
    auto owned = std::make_unique<platform::TestBackend>();
    backend = owned.get();
    app = std::make_shared<harbor::Application>(quorvane::build_application_context({}), "0123456789abcdefghij",
                                                std::move(owned));
    harbor::ApplicationHandle handle(app);
    if (!harbor::install_core(handle, bridge::make_rule_store_gate(app->context()))) std::abort();
    auto window = app->create_window(app->context().config.app.windows.at(0));
    if (!window) std::abort();
    view = &dynamic_cast<platform::TestWindow*>(window.value()->native())->test_webview();
  }
};

Client& client() {
  static Client c;
  return c;
}

platform::SchemeRequest request(const std::string& origin) {
  platform::SchemeRequest r;
  r.method = "POST";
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
  const std::string text = JsonValue{{"cmd", "plugin:app|version"},
                                     {"callback", 123456},
                                     {"error", 654321},
                                     {"payload", JsonValue::object()},
                                     {"options", {{"customProtocolIpcBlocked", true}}},
                                     {std::string(bridge::kCallKeyMember), c.app->call_key()}}
                               .dump();
  for (auto _ : state) {
    c.view->post_message(text, "https://app.quorvane.com/");
    c.view->clear_scripts();
  }
}

BENCHMARK(BM_ProtocolCallLocalPage);
BENCHMARK(BM_ProtocolCallRemotePage);
BENCHMARK(BM_PostedCallLocalPage);

}  // namespace

BENCHMARK_MAIN();
