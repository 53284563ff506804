// The error texts pages see, exactly as they read. Protocol decoding keeps its own texts
// beside its checks in request.cpp (they answer the transport, not a command).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace harbor::bridge::texts {

/// No grant allows the call's command key.
inline std::string not_allowed_by_acl(std::string_view key) { return "Command " + std::string(key) + " not allowed by ACL"; }
/// The module exists but has no such command (or an application command has no handler).
inline std::string command_not_found(std::string_view command) { return "Command " + std::string(command) + " not found"; }
/// No module is registered under the key's module name.
inline std::string plugin_not_found(std::string_view module) { return "plugin " + std::string(module) + " not found"; }

inline std::string missing_required_key(std::string_view command, std::string_view key) {
  return "command " + std::string(command) + " missing required key " + std::string(key);
}
/// The reason of invalid_args when a value has the wrong JSON type ("a string", "u32", ...).
inline std::string invalid_type(std::string_view found, std::string_view expected) {
  return "invalid type: " + std::string(found) + ", expected " + std::string(expected);
}
inline std::string invalid_args(std::string_view key, std::string_view command, std::string_view reason) {
  return "invalid args `" + std::string(key) + "` for command `" + std::string(command) + "`: " + std::string(reason);
}

inline std::string invalid_resource_id(std::uint32_t rid) { return "The resource id " + std::to_string(rid) + " is invalid."; }
inline constexpr std::string_view kChannelDataNotFound = "data not found";

inline std::string illegal_event_name(std::string_view name) {
  return "only alphanumeric, '-', '/', ':', '_' permitted for event names: " + std::string(name);
}
inline constexpr std::string_view kWebviewNotFound = "webview not found";
inline constexpr std::string_view kWindowNotFound = "window not found";

inline constexpr std::string_view kImageFromBytesUnsupported = "creating an image from bytes is not supported in this build";
inline constexpr std::string_view kImageFromPathUnsupported = "creating an image from a path is not supported in this build";

/// A menu command whose native step failed, or whose items are not a menu.
inline std::string menu_error(std::string_view reason) { return "menu error: " + std::string(reason); }
inline constexpr std::string_view kMenuHoldsItself = "a menu cannot hold itself";
inline constexpr std::string_view kItemNotInMenu = "the item is not in this menu";
inline std::string invalid_icon(std::string_view reason) { return "invalid icon: " + std::string(reason); }
inline std::string icon_not_an_image(std::string_view found) {
  return invalid_icon("expected the resource id of an image, got " + std::string(found));
}
inline std::string current_dir_unreadable(std::string_view reason) {
  return "failed to read current dir: " + std::string(reason);
}

}  // namespace harbor::bridge::texts
