// A page's fetch of channel data (its data-id header) and a channel value in a call's arguments.
#include <fuzzer/FuzzedDataProvider.h>

#include "harbor/bridge/channel.h"
#include "harbor/bridge/names.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  harbor::bridge::ChannelDataQueue queue;
  const std::size_t stored = input.ConsumeIntegralInRange<std::size_t>(0, 4);
  // Every value is queued for "main", so a fetch as "other" exercises a label that owns none of
  // them.
  for (std::size_t i = 0; i < stored; ++i) queue.push("main", harbor::bridge::BridgeBody(harbor::JsonValue(i)));
  harbor::platform::HeaderList headers;
  headers.emplace_back(std::string(harbor::bridge::kChannelDataHeader), input.ConsumeRandomLengthString(32));
  (void)harbor::bridge::fetch_channel_data(queue, input.ConsumeBool() ? "main" : "other", headers);
  // The remaining bytes are used twice, first as a plain JSON string and then as JSON text. Taking
  // them must come last, as it empties the input.
  const std::string value = input.ConsumeRemainingBytesAsString();
  (void)harbor::bridge::parse_channel_value(harbor::JsonValue(value));
  // With exceptions off, malformed text gives a discarded value.
  const harbor::JsonValue parsed = harbor::JsonValue::parse(value, nullptr, false);
  if (!parsed.is_discarded()) (void)harbor::bridge::parse_channel_value(parsed);
  return 0;
}
