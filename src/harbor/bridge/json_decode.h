// The one JSON decoder for what pages send: bounded nesting, and every failure (syntax,
// a number out of range, a value nested too deep) an error text instead of an exception.
#pragma once

#include <cstddef>
#include <string_view>

#include "harbor/shared/json.h"
#include "harbor/support/result.h"

namespace harbor::bridge {

/// Parses `text` as one JSON value nested at most `max_depth` arrays or objects deep.
Result<JsonValue> decode_json(std::string_view text, std::size_t max_depth);

}  // namespace harbor::bridge
