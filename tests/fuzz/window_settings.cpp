// The window settings of a configuration or of a page's window-creating call.
#include "harbor/shared/window_settings.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const harbor::JsonValue options =
      harbor::JsonValue::parse(reinterpret_cast<const char*>(data), reinterpret_cast<const char*>(data) + size, nullptr,
                               false);
  if (options.is_discarded()) return 0;
  (void)harbor::window_settings_from_json(options);
  return 0;
}
