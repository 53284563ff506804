// A window glob of a capability, matched against window labels.
#include <fuzzer/FuzzedDataProvider.h>

#include "harbor/support/glob.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  const std::string pattern = input.ConsumeRandomLengthString(128);
  const std::string label = input.ConsumeRemainingBytesAsString();
  auto glob = harbor::support::compile_glob_pattern(pattern);
  if (!glob) return 0;
  (void)glob->matches(label);
  return 0;
}
