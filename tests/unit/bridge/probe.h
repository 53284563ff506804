// A module of the tests: echoes its body, answers bodies of a chosen size, answers twice.
#pragma once

#include "unit/bridge/harness.h"

namespace bridge_test {

inline bool probe_handler(bridge::Invoke& invoke) {
  if (invoke.command == "echo") {
    invoke.resolve(invoke.body);
  } else if (invoke.command == "json_of_size") {
    // ["xxx..."]: the JSON text is exactly `size` bytes long.
    auto size = invoke.u32_arg("size");
    if (!size) return invoke.reject(size.error().message), true;
    invoke.resolve(JsonValue::array({std::string(*size - 4, 'x')}));
  } else if (invoke.command == "raw_of_size") {
    auto size = invoke.u32_arg("size");
    if (!size) return invoke.reject(size.error().message), true;
    invoke.resolve(bridge::Bytes(*size, 7));
  } else if (invoke.command == "twice") {
    invoke.resolve(JsonValue("first"));
    invoke.resolve(JsonValue("second"));
  } else if (invoke.command == "command") {
    invoke.resolve(JsonValue(invoke.command + "@" + invoke.window_label));
  } else {
    return false;
  }
  return true;
}

inline void add_probe(Harness& h) {
  h.state().register_module("probe", probe_handler);
  for (const char* c : {"echo", "json_of_size", "raw_of_size", "twice", "command", "unknown"})
    h.gate->granted.insert(std::string("plugin:probe|") + c);
}

}  // namespace bridge_test
