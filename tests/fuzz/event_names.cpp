// An event name and an event target as a page's listen and emit calls give them.
#include <fuzzer/FuzzedDataProvider.h>

#include "harbor/events/listeners.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  (void)harbor::events::check_event_name(input.ConsumeRandomLengthString(256));
  const harbor::JsonValue target = harbor::JsonValue::parse(input.ConsumeRemainingBytesAsString(), nullptr, false);
  if (target.is_discarded()) return 0;
  auto parsed = harbor::events::parse_target(target);
  if (parsed) (void)harbor::events::target_matches(*parsed, *parsed);
  return 0;
}
