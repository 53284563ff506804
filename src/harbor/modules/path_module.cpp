// The path module: the user's and the application's directories, and path texts joined,
// normalised and taken apart by the host platform's rules.
#include "harbor/bridge/names.h"
#include "harbor/bridge/texts.h"
#include "harbor/modules/base_directories.h"
#include "harbor/modules/command_table.h"
#include "harbor/modules/core_modules.h"
#include "harbor/platform/paths.h"
#include "harbor/support/path_rules.h"

namespace harbor::modules {

namespace paths = support::paths;

namespace {

constexpr paths::Style kStyle = paths::kHostStyle;

const Error kUnknownPath{"unknown path"};

std::string expected_codes() {
  std::string out;
  for (std::size_t code = 1; code <= kDirectoryCodeCount; ++code) out += (code > 1 ? ", " : "") + std::to_string(code);
  return out;
}

Result<std::uint16_t> directory_code(const bridge::Invoke& invoke) {
  auto value = invoke.arg("directory");
  if (!value) return value.take_error();
  if (!value->is_number_integer()) return invoke.invalid_arg("directory", bridge::texts::invalid_type(bridge::json_type_name(*value), "u16"));
  const bool negative = value->is_number_integer() && !value->is_number_unsigned() && value->get<std::int64_t>() < 0;
  if (negative || value->get<std::uint64_t>() > 65535)
    return invoke.invalid_arg("directory", "invalid value: integer `" + value->dump() + "`, expected u16");
  const auto code = value->get<std::uint16_t>();
  if (code < 1 || code > kDirectoryCodeCount)
    return invoke.invalid_arg("directory", "invalid value: " + std::to_string(code) + ", expected one of: " + expected_codes());
  return code;
}

Result<std::vector<std::string>> string_list(const bridge::Invoke& invoke, std::string_view name) {
  auto value = invoke.arg(name);
  if (!value) return value.take_error();
  if (!value->is_array()) return invoke.invalid_arg(name, bridge::texts::invalid_type(bridge::json_type_name(*value), "a sequence"));
  std::vector<std::string> out;
  for (const auto& item : *value) {
    if (!item.is_string()) return invoke.invalid_arg(name, bridge::texts::invalid_type(bridge::json_type_name(item), "a string"));
    out.push_back(item.get<std::string>());
  }
  return out;
}

Result<JsonValue> resolve_directory(const bridge::Invoke& invoke) {
  auto code = directory_code(invoke);
  if (!code) return code.take_error();
  auto path = invoke.optional_string_arg("path");
  if (!path) return path.take_error();
  auto dir = base_directory(*code, invoke.app.config().identifier);
  if (!dir) return dir.take_error();
  if (!*path) return JsonValue(paths::simplified(std::move(dir).value(), kStyle));
  // A relative "path" stays inside the directory; the resource directory takes every
  // "path" apart, so nothing lies outside it.
  if (is_resource_directory(*code))
    return JsonValue(paths::simplified(paths::resource_path(*dir, **path, kStyle), kStyle));
  return JsonValue(paths::join_within(*dir, **path, kStyle));
}

Result<JsonValue> resolve(const bridge::Invoke& invoke) {
  auto parts = string_list(invoke, "paths");
  if (!parts) return parts.take_error();
  auto cwd = platform::current_directory();
  if (!cwd) return make_error(bridge::texts::current_dir_unreadable(cwd.error().message));
  return JsonValue(paths::resolve(*cwd, *parts, kStyle));
}

Result<JsonValue> normalize(const bridge::Invoke& invoke) {
  auto path = invoke.string_arg("path");
  if (!path) return path.take_error();
  return JsonValue(paths::normalize(*path, kStyle));
}

Result<JsonValue> join(const bridge::Invoke& invoke) {
  auto parts = string_list(invoke, "paths");
  if (!parts) return parts.take_error();
  return JsonValue(paths::join(*parts, kStyle));
}

// dirname and extname: one "path" taken apart, a text or the failure answered.
template <Result<std::string> (*Part)(std::string_view, paths::Style)>
Result<JsonValue> path_part(const bridge::Invoke& invoke) {
  auto path = invoke.string_arg("path");
  if (!path) return path.take_error();
  auto part = Part(*path, kStyle);
  if (!part) return part.take_error();
  return JsonValue(std::move(part).value());
}

Result<JsonValue> basename(const bridge::Invoke& invoke) {
  auto path = invoke.string_arg("path");
  if (!path) return path.take_error();
  auto ext = invoke.optional_string_arg("ext");
  if (!ext) return ext.take_error();
  auto name = paths::basename(*path, *ext, kStyle);
  if (!name) return name.take_error();
  return JsonValue(std::move(name).value());
}

Result<JsonValue> is_absolute(const bridge::Invoke& invoke) {
  auto path = invoke.string_arg("path");
  if (!path) return path.take_error();
  return JsonValue(paths::is_absolute(*path, kStyle));
}

Result<JsonValue> resolve_external_bin(const bridge::Invoke& invoke) {
  auto name = invoke.string_arg("name");
  if (!name) return name.take_error();
  auto dir = platform::executable_directory();
  if (!dir) return kUnknownPath;
  return JsonValue(paths::external_binary(*dir, *name, kStyle));
}

constexpr CommandEntry kPathCommands[] = {
    {"basename", answer_with<basename>},
    {"dirname", answer_with<path_part<paths::dirname>>},
    {"extname", answer_with<path_part<paths::extname>>},
    {"is_absolute", answer_with<is_absolute>},
    {"join", answer_with<join>},
    {"normalize", answer_with<normalize>},
    {"resolve", answer_with<resolve>},
    {"resolve_directory", answer_with<resolve_directory>},
    {"resolve_external_bin", answer_with<resolve_external_bin>},
};

}  // namespace

std::span<const CommandEntry> path_commands() { return kPathCommands; }


std::string path_page_script() {
  const auto quoted = [](char c) { return c == '\\' ? std::string("'\\\\'") : "'" + std::string(1, c) + "'"; };
  return "Object.defineProperty(window." + std::string(bridge::kBridgeObject) + ".plugins, 'path', { value: Object.freeze({ sep: " +
         quoted(paths::separator(kStyle)) + ", delimiter: " + quoted(paths::delimiter(kStyle)) +
         " }), enumerable: true });\n";
}

}  // namespace harbor::modules
