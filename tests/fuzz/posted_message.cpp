// A text a page posts to the host.
#include "harbor/bridge/request.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  harbor::platform::PostedMessage message;
  message.body.assign(reinterpret_cast<const char*>(data), size);
  message.source_url = "http://harbor.localhost/";
  (void)harbor::bridge::decode_posted_message(message);
  return 0;
}
