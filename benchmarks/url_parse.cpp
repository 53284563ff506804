// Cost of Url::parse and of the getters the access checks read, in ns per call.
#include <benchmark/benchmark.h>

#include "harbor/support/url.h"

namespace {

using harbor::support::Url;

// Has a path, a query and a fragment, so parsing goes through each of these parts.
constexpr const char* kPageUrl =
    "https://app.quorvane.com/workspace/projects/42/board?view=kanban&filter=open#card-1337";
constexpr const char* kProductionOrigin = "https://app.quorvane.com/";

void parse(benchmark::State& state, const char* input) {
  // The result is built and destroyed inside the loop, so both are part of the time; DoNotOptimize
  // keeps the compiler from dropping the call.
  for (auto _ : state) {
    auto url = Url::parse(input);
    benchmark::DoNotOptimize(url);
  }
}

void BM_ParsePageUrl(benchmark::State& state) { parse(state, kPageUrl); }
void BM_ParseProductionOrigin(benchmark::State& state) { parse(state, kProductionOrigin); }

void BM_ParseRelative(benchmark::State& state) {
  // Parsed once outside the loop, so only the relative parse is timed. Against this base the input
  // resolves to /workspace/projects/settings/profile?tab=keys.
  const auto base = Url::parse(kPageUrl);
  for (auto _ : state) {
    auto url = Url::parse("../settings/profile?tab=keys", &*base);
    benchmark::DoNotOptimize(url);
  }
}

void BM_ParseUnicodeHost(benchmark::State& state) {
  // The literal is split because a hex escape takes every hex digit that follows: the "c" would
  // otherwise join \xBC.
  parse(state,
        "https://b\xC3\xBC"
        "cher.example/");
}

void BM_Href(benchmark::State& state) {
  // Parsing stays outside the loop, so the time is the getter's alone.
  const auto url = Url::parse(kPageUrl);
  for (auto _ : state) benchmark::DoNotOptimize(url->href());
}

void BM_Origin(benchmark::State& state) {
  const auto url = Url::parse(kPageUrl);
  for (auto _ : state) benchmark::DoNotOptimize(url->origin());
}

void BM_Pathname(benchmark::State& state) {
  const auto url = Url::parse(kPageUrl);
  for (auto _ : state) benchmark::DoNotOptimize(url->pathname());
}

}  // namespace

BENCHMARK(BM_ParsePageUrl);
BENCHMARK(BM_ParseProductionOrigin);
BENCHMARK(BM_ParseRelative);
BENCHMARK(BM_ParseUnicodeHost);
BENCHMARK(BM_Href);
BENCHMARK(BM_Origin);
BENCHMARK(BM_Pathname);
BENCHMARK_MAIN();
