// The bridge's page scripts (src/harbor/bridge/js), compiled in at build time.
#pragma once

#include <string_view>

namespace harbor::bridge::page_scripts {

extern const std::string_view init;       // bridge-present flag and bridge object
extern const std::string_view freeze;     // global object prototype freezing (optional)
extern const std::string_view pattern;    // the pattern record
extern const std::string_view ipc;        // ipc of the plain pattern
extern const std::string_view core;       // callbacks, convertFileSrc, invoke
extern const std::string_view event;      // event dispatcher and internals
extern const std::string_view transport;  // postMessage with both transports
extern const std::string_view grip;       // the drag region (data-harbor-grip)

}  // namespace harbor::bridge::page_scripts
