// JSON values: nlohmann's default object keeps its members sorted by key; that form is the
// one page input is parsed into, since its lookups and inserts stay logarithmic.
#pragma once

#include <nlohmann/json.hpp>

namespace harbor {
using JsonValue = nlohmann::json;
using JsonObject = nlohmann::json::object_t;
/// What the host writes for a page when the members' order is part of the answer
/// ("width" then "height"): members stay in the order they were added.
using AnswerJson = nlohmann::ordered_json;
}  // namespace harbor
