// Small readers for the updater's JSON inputs, with the configuration reader's texts.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "harbor/shared/json.h"
#include "harbor/support/result.h"

namespace harbor::plugins::updater {

/// "invalid type: string \"x\", expected a boolean".
Error type_error(const JsonValue& found, std::string_view expected);

/// The member under `key` or `alias`; both given is "duplicate field `key`". Null when
/// neither is there.
Result<const JsonValue*> find_member(const JsonValue& object, std::string_view key,
                                                    std::string_view alias = {});

Result<std::vector<std::string>> read_string_list(const JsonValue& value);

}  // namespace harbor::plugins::updater
