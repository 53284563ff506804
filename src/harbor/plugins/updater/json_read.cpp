/*
 * Checks the shape of JSON input and words the errors for it. A wrong type in a list is reported
 * through type_error, while find_member only locates a value and leaves its type to the caller.
 */
#include "harbor/plugins/updater/json_read.h"

#include "harbor/bridge/texts.h"

namespace harbor::plugins::updater {

Error type_error(const JsonValue& found, std::string_view expected) {
  std::string what;
  switch (found.type()) {
    case JsonValue::value_t::null: what = "null"; break;
    case JsonValue::value_t::boolean: what = std::string("boolean `") + (found.get<bool>() ? "true" : "false") + "`"; break;
    case JsonValue::value_t::number_integer:
    case JsonValue::value_t::number_unsigned: what = "integer `" + found.dump() + "`"; break;
    case JsonValue::value_t::number_float: what = "floating point `" + found.dump() + "`"; break;
    // dump() adds the quotes and escapes, so the text x appears as "x".
    case JsonValue::value_t::string: what = "string " + found.dump(); break;
    case JsonValue::value_t::array: what = "sequence"; break;
    case JsonValue::value_t::object: what = "map"; break;
    default: what = "value"; break;
  }
  return make_error(bridge::texts::invalid_type(what, expected));
}

// The pointer refers into `object`, which must outlive it. A member that is present but null gives
// a non-null pointer to a null value, so callers can tell it from an absent one.
Result<const JsonValue*> find_member(const JsonValue& object, std::string_view key, std::string_view alias) {
  auto a = object.find(key);
  auto b = alias.empty() ? object.end() : object.find(alias);
  if (a != object.end() && b != object.end()) return make_error("duplicate field `" + std::string(key) + "`");
  if (a != object.end()) return &*a;
  if (b != object.end()) return &*b;
  return static_cast<const JsonValue*>(nullptr);
}

Result<std::vector<std::string>> read_string_list(const JsonValue& value) {
  if (!value.is_array()) return type_error(value, "a sequence");
  std::vector<std::string> out;
  // The first item that isn't a string fails the whole list; no partial result is returned.
  for (const auto& item : value) {
    if (!item.is_string()) return type_error(item, "a string");
    out.push_back(item.get<std::string>());
  }
  return out;
}

}  // namespace harbor::plugins::updater
