// test() of compiled origin patterns against parsed page URLs, as the access decision does,
// and the inputs that make a backtracking matcher slow: the time per match must grow
// linearly with the input (the Complexity fit reports it).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <iostream>
#include <string>

#include "harbor/support/glob.h"
#include "harbor/support/url_pattern.h"

namespace {

using harbor::support::Url;
using harbor::support::UrlPattern;

UrlPattern pattern_or_die(const std::string& text) {
  auto pattern = UrlPattern::parse(text);
  if (!pattern) {
    std::cerr << text << ": " << pattern.error().message << "\n";
    std::abort();
  }
  return std::move(pattern.value());
}

Url url_or_die(const std::string& text) {
  auto url = Url::parse(text);
  if (!url) {
    std::cerr << text << ": " << url.error().message << "\n";
    std::abort();
  }
  return std::move(url.value());
}

void run(benchmark::State& state, const std::string& pattern_text, const std::string& url_text, bool expected) {
  const UrlPattern pattern = pattern_or_die(pattern_text);
  const Url url = url_or_die(url_text);
  if (pattern.test(url) != expected) {
    state.SkipWithError("unexpected match result");
    return;
  }
  for (auto _ : state) benchmark::DoNotOptimize(pattern.test(url));
}

std::string repeated(std::string_view unit, std::int64_t count) {
  std::string out;
  for (std::int64_t i = 0; i < count; ++i) out += unit;
  return out;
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

// Four full wildcards against N path segments that never end in ".html".
void BM_WildcardsOverSegments(benchmark::State& state) {
  run(state, "https://h.test/*/*/*/*.html", "https://h.test/" + repeated("s/", state.range(0)) + "x", false);
  state.SetComplexityN(state.range(0));
}
// Alternating text and wildcards against N "a" and no "b".
void BM_WildcardsOverRepeats(benchmark::State& state) {
  run(state, "https://h.test/*a*a*a*a*a*b", "https://h.test/" + repeated("a", state.range(0)), false);
  state.SetComplexityN(state.range(0));
}
// A regexp group with a modifier (std::regex), against N characters.
void BM_RegexpGroupOverRepeats(benchmark::State& state) {
  run(state, "https://h.test/((?:a|b)+)+c", "https://h.test/" + repeated("ab", state.range(0) / 2), false);
  state.SetComplexityN(state.range(0));
}
// "**/**/x" against a label of N characters with a "/" every other one.
void BM_GlobDoubleStar(benchmark::State& state) {
  auto glob = harbor::support::compile_glob_pattern("**/**/x");
  if (!glob) {
    state.SkipWithError("glob does not compile");
    return;
  }
  const std::string label = repeated("a/", state.range(0) / 2) + "y";
  if (glob->matches(label)) {
    state.SkipWithError("unexpected match result");
    return;
  }
  for (auto _ : state) benchmark::DoNotOptimize(glob->matches(label));
  state.SetComplexityN(state.range(0));
}

}  // namespace

BENCHMARK(BM_OriginPatternMatch);
BENCHMARK(BM_OriginPatternOtherHost);
BENCHMARK(BM_OriginPatternOtherPath);
BENCHMARK(BM_OriginPatternNamedPath);
BENCHMARK(BM_WildcardsOverSegments)->RangeMultiplier(4)->Range(16, 4096)->Complexity();
BENCHMARK(BM_WildcardsOverRepeats)->RangeMultiplier(4)->Range(16, 16384)->Complexity();
BENCHMARK(BM_RegexpGroupOverRepeats)->RangeMultiplier(4)->Range(16, 16384)->Complexity();
BENCHMARK(BM_GlobDoubleStar)->RangeMultiplier(8)->Range(64, 1 << 18)->Complexity();
BENCHMARK_MAIN();
