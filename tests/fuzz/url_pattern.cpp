// A URL Pattern from a configuration, matched against a page's address.
#include <fuzzer/FuzzedDataProvider.h>

#include "harbor/support/url_pattern.h"

using harbor::support::UrlPattern;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  const bool ignore_case = input.ConsumeBool();
  const std::string pattern_text = input.ConsumeRandomLengthString(256);
  const std::string url = input.ConsumeRemainingBytesAsString();
  auto pattern = UrlPattern::parse(pattern_text, std::nullopt, {ignore_case});
  if (!pattern) {
    pattern = UrlPattern::parse(pattern_text, std::string_view("https://base.example/dir/"), {ignore_case});
    if (!pattern) return 0;
  }
  // test() and exec() agree, on a parsed URL and on text.
  const bool tested = pattern->test(url, std::string_view("https://base.example/"));
  if (tested != pattern->exec(url, std::string_view("https://base.example/")).has_value()) __builtin_trap();
  auto parsed = harbor::support::Url::parse(url);
  if (parsed && pattern->test(*parsed) != pattern->test(url)) __builtin_trap();
  return 0;
}
