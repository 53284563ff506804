// A request to the bridge's custom protocol: address, headers and body as a page sends them.
#include <fuzzer/FuzzedDataProvider.h>

#include "harbor/bridge/request.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  harbor::platform::SchemeRequest request;
  request.method = "POST";
  request.url = input.ConsumeRandomLengthString(256);
  const std::size_t headers = input.ConsumeIntegralInRange<std::size_t>(0, 8);
  for (std::size_t i = 0; i < headers; ++i) {
    std::string name = input.ConsumeRandomLengthString(32);
    request.headers.emplace_back(std::move(name), input.ConsumeRandomLengthString(256));
  }
  request.body = input.ConsumeRemainingBytes<std::uint8_t>();
  (void)harbor::bridge::decode_protocol_request(request);
  (void)harbor::bridge::command_key_from_url(request.url);
  return 0;
}
