// A text a page posts to the host. A text the plain reader takes must be a JSON object
// whose whole reading, with its members in another order, gives the same call.
#include <cstdlib>

#include "harbor/bridge/request.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  harbor::platform::PostedMessage message;
  message.body.assign(reinterpret_cast<const char*>(data), size);
  message.source_url = "http://harbor.localhost/";
  auto plain = harbor::bridge::read_plain_posted_call(message.body);
  (void)harbor::bridge::decode_posted_message(message);
  if (!plain) return 0;
  const auto parsed = harbor::JsonValue::parse(message.body, nullptr, false);
  if (parsed.is_discarded()) std::abort();
  auto whole = harbor::bridge::decode_posted_message({parsed.dump(), message.source_url});
  if (!whole || whole->request.command_key != plain->request.command_key ||
      whole->request.callback != plain->request.callback || whole->request.error != plain->request.error ||
      whole->request.call_key != plain->request.call_key || whole->request.headers != plain->request.headers ||
      !(whole->request.body == plain->request.body) || whole->custom_protocol_blocked != plain->custom_protocol_blocked)
    std::abort();
  return 0;
}
