// URL parsing, with and without a base, and the setters.
#include <fuzzer/FuzzedDataProvider.h>

#include "harbor/support/url.h"

using harbor::support::Url;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  const std::string base_text = input.ConsumeRandomLengthString(128);
  const std::string value = input.ConsumeRandomLengthString(128);
  const std::string text = input.ConsumeRemainingBytesAsString();
  auto base = Url::parse(base_text);
  // A base that does not parse is passed as null, so the text must then stand as a URL by itself.
  auto url = Url::parse(text, base ? &*base : nullptr);
  if (!url) return 0;
  // The serialisation of a parsed URL parses again.
  const std::string href = url->href();
  // The trap ends the process, which the fuzzer records as a crash.
  if (!Url::parse(href)) __builtin_trap();
  (void)url->origin();
  // All setters get the same arbitrary value, one after another on one copy, so each meets the
  // state the previous ones left.
  Url copy = *url;
  copy.set_hostname(value);
  copy.set_port(value);
  copy.set_pathname(value);
  copy.set_search(value);
  copy.set_hash(value);
  copy.set_username(value);
  copy.set_protocol(value);
  (void)copy.href();
  (void)harbor::support::domain_to_ascii(value, true);
  return 0;
}
