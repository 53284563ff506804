#include "harbor/bridge/command.h"

#include "harbor/bridge/bridge.h"
#include "harbor/bridge/channel.h"
#include "harbor/bridge/texts.h"

namespace harbor::bridge {

std::string json_type_name(const JsonValue& value) {
  switch (value.type()) {
    case JsonValue::value_t::null: return "null";
    case JsonValue::value_t::boolean: return "boolean";
    case JsonValue::value_t::string: return "string";
    case JsonValue::value_t::array: return "sequence";
    case JsonValue::value_t::object: return "map";
    case JsonValue::value_t::number_float: return "floating point";
    default: return "integer";
  }
}

std::optional<std::uint32_t> as_u32(const JsonValue& value) {
  if (value.is_number_unsigned()) {
    auto n = value.get<std::uint64_t>();
    if (n <= UINT32_MAX) return static_cast<std::uint32_t>(n);
  } else if (value.is_number_integer()) {
    auto n = value.get<std::int64_t>();
    if (n >= 0 && n <= UINT32_MAX) return static_cast<std::uint32_t>(n);
  }
  return std::nullopt;
}

std::optional<Bytes> byte_array(const JsonValue& value) {
  if (!value.is_array()) return std::nullopt;
  Bytes out;
  out.reserve(value.size());
  for (const JsonValue& item : value) {
    auto n = as_u32(item);
    if (!n || *n > 255) return std::nullopt;
    out.push_back(static_cast<std::uint8_t>(*n));
  }
  return out;
}

Error Invoke::invalid_arg(std::string_view name, std::string_view reason) const {
  return make_error(texts::invalid_args(name, command, reason));
}

Result<const JsonValue&> Invoke::arg(std::string_view name) const {
  if (!body.is_raw() && body.json().is_object()) {
    auto it = body.json().find(name);
    if (it != body.json().end() && !it->is_null()) return *it;
  } else if (!body.is_raw() && !body.json().is_null()) {
    return invalid_arg(name, "invalid type: " + json_type_name(body.json()) + ", expected a map of arguments");
  }
  return make_error(texts::missing_required_key(command, name));
}

const JsonValue* Invoke::optional_arg(std::string_view name) const {
  if (body.is_raw() || !body.json().is_object()) return nullptr;
  auto it = body.json().find(name);
  if (it == body.json().end() || it->is_null()) return nullptr;
  return &*it;
}

Result<std::string> Invoke::string_arg(std::string_view name) const {
  auto value = arg(name);
  if (!value) return value.take_error();
  if (!value->is_string()) return invalid_arg(name, "invalid type: " + json_type_name(*value) + ", expected a string");
  return value->get<std::string>();
}

Result<std::uint32_t> Invoke::u32_arg(std::string_view name) const {
  auto value = arg(name);
  if (!value) return value.take_error();
  if (auto n = as_u32(*value)) return *n;
  return invalid_arg(name, "invalid type: " + json_type_name(*value) + ", expected u32");
}

Result<Bytes> Invoke::bytes_arg(std::string_view name) const {
  auto value = arg(name);
  if (!value) return value.take_error();
  if (!value->is_array()) return invalid_arg(name, "invalid type: " + json_type_name(*value) + ", expected a sequence of bytes");
  auto bytes = byte_array(*value);
  if (!bytes) return invalid_arg(name, "invalid value: expected u8");
  return std::move(*bytes);
}

Result<std::int32_t> Invoke::i32_arg(std::string_view name) const {
  auto value = arg(name);
  if (!value) return value.take_error();
  if (value->is_number_integer()) {
    const bool in_range = value->is_number_unsigned() ? value->get<std::uint64_t>() <= INT32_MAX
                                                      : value->get<std::int64_t>() >= INT32_MIN &&
                                                            value->get<std::int64_t>() <= INT32_MAX;
    if (in_range) return static_cast<std::int32_t>(value->get<std::int64_t>());
    return invalid_arg(name, "invalid value: integer `" + value->dump() + "`, expected i32");
  }
  return invalid_arg(name, "invalid type: " + json_type_name(*value) + ", expected i32");
}

Result<double> Invoke::f64_arg(std::string_view name) const {
  auto value = arg(name);
  if (!value) return value.take_error();
  if (!value->is_number()) return invalid_arg(name, "invalid type: " + json_type_name(*value) + ", expected f64");
  return value->get<double>();
}

Result<std::optional<std::string>> Invoke::optional_string_arg(std::string_view name) const {
  auto value = optional_arg(name);
  if (!value) return std::optional<std::string>();
  if (!value->is_string()) return invalid_arg(name, "invalid type: " + json_type_name(*value) + ", expected a string");
  return std::optional<std::string>(value->get<std::string>());
}

Result<std::shared_ptr<PageChannel>> Invoke::channel_arg(std::string_view name) const {
  auto value = arg(name);
  if (!value) return value.take_error();
  auto id = parse_channel_value(*value);
  if (!id) return invalid_arg(name, id.error().message);
  return std::make_shared<PageChannel>(app, webview_label, *id);
}

void Invoke::answer(Result<JsonValue> result) const {
  if (result) resolve(std::move(result).value());
  else reject(result.error().message);
}

void Invoke::answer(Result<AnswerJson> result) const {
  if (result) resolve(std::move(result).value());
  else reject(result.error().message);
}

}  // namespace harbor::bridge
