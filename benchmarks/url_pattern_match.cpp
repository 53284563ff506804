// test() of compiled origin patterns against parsed page URLs, as the access decision does.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <iostream>

#include "harbor/support/url_pattern.h"

namespace {

using harbor::support::Url;
using harbor::support::UrlPattern;

UrlPattern pattern_or_die(const char* text) {
  auto pattern = UrlPattern::parse(text);
  if (!pattern) {
    std::cerr << text << ": " << pattern.error().message << "\n";
    std::abort();
  }
  return std::move(pattern.value());
}

Url url_or_die(const char* text) {
  auto url = Url::parse(text);
  if (!url) {
    std::cerr << text << ": " << url.error().message << "\n";
    std::abort();
  }
  return std::move(url.value());
}

void run(benchmark::State& state, const char* pattern_text, const char* url_text, bool expected) {
  const UrlPattern pattern = pattern_or_die(pattern_text);
  const Url url = url_or_die(url_text);
  if (pattern.test(url) != expected) {
    state.SkipWithError("unexpected match result");
    return;
  }
  for (auto _ : state) benchmark::DoNotOptimize(pattern.test(url));
}

void BM_OriginPatternMatch(benchmark::State& state) {
  run(state, "https://app.quorvane.com/*", "https://app.quorvane.com/workspace/42?tab=files#top", true);
}
void BM_OriginPatternOtherHost(benchmark::State& state) {
  run(state, "https://app.quorvane.com/*", "https://staging.app.quorvane.com/workspace/42", false);
}
void BM_OriginPatternOtherPath(benchmark::State& state) {
  run(state, "https://app.quorvane.com/app/*", "https://app.quorvane.com/workspace/42", false);
}
void BM_OriginPatternNamedPath(benchmark::State& state) {
  run(state, "https://app.quorvane.com/:section/*", "https://app.quorvane.com/workspace/42", true);
}

}  // namespace

BENCHMARK(BM_OriginPatternMatch);
BENCHMARK(BM_OriginPatternOtherHost);
BENCHMARK(BM_OriginPatternOtherPath);
BENCHMARK(BM_OriginPatternNamedPath);
BENCHMARK_MAIN();
