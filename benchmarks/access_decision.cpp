// One access decision of the application's rules, as the bridge asks it per call.
#include <benchmark/benchmark.h>

#include "harbor/acl/rule_store.h"
#include "quorvane/context/access_rules.h"

namespace {

using harbor::acl::AccessRuleStore;
using harbor::acl::ExecutionOrigin;
using harbor::support::Url;

const AccessRuleStore& store() {
  static const std::shared_ptr<AccessRuleStore> s = quorvane::build_access_rules();
  return *s;
}

void decide(benchmark::State& state, const char* key, const ExecutionOrigin& origin, bool allowed) {
  const AccessRuleStore& rules = store();
  for (auto _ : state) {
    auto answer = rules.resolve_command_access(key, "main", "main", origin);
    if (answer.has_value() != allowed) state.SkipWithError("unexpected decision");
    benchmark::DoNotOptimize(answer);
  }
}

void BM_LocalCall(benchmark::State& state) {
  decide(state, "plugin:window|is_maximized", ExecutionOrigin::make_local(), true);
}

void BM_RemoteCallGrant5(benchmark::State& state) {
  ExecutionOrigin origin = ExecutionOrigin::make_remote(*Url::parse("http://localhost:3000/app/settings?tab=2"));
  decide(state, "plugin:window|is_maximized", origin, true);
}

// A granted key from a page of no allowed origin: all four remote patterns are tested.
void BM_RefusedCallOtherOrigin(benchmark::State& state) {
  ExecutionOrigin origin = ExecutionOrigin::make_remote(*Url::parse("https://evil.example/app/settings"));
  decide(state, "plugin:window|is_maximized", origin, false);
}

// A key that no grant names: one map lookup.
void BM_RefusedCallUngrantedKey(benchmark::State& state) {
  decide(state, "plugin:window|set_size", ExecutionOrigin::make_local(), false);
}

void BM_BuildAccessRules(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(quorvane::build_access_rules());
}

BENCHMARK(BM_LocalCall);
BENCHMARK(BM_RemoteCallGrant5);
BENCHMARK(BM_RefusedCallOtherOrigin);
BENCHMARK(BM_RefusedCallUngrantedKey);
BENCHMARK(BM_BuildAccessRules)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
