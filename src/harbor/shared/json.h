// JSON values: nlohmann's default object keeps its members sorted by key.
#pragma once

#include <nlohmann/json.hpp>

namespace harbor {
using JsonValue = nlohmann::json;
using JsonObject = nlohmann::json::object_t;
}  // namespace harbor
