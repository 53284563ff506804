#include "harbor/runtime/plugin.h"

#include <algorithm>

#include "harbor/shared/fatal.h"

namespace harbor {

bool is_valid_plugin_name(std::string_view name) {
  if (name.empty() || name == "core" || name == "harbor") return false;
  return std::all_of(name.begin(), name.end(),
                     [](char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-'; });
}

PluginDescriptor make_plugin(std::string name, PluginSetup setup, std::vector<std::string> page_scripts) {
  if (!is_valid_plugin_name(name)) fatal_stop("valid plugin: the plugin name `" + name + "` is not allowed");
  return PluginDescriptor{std::move(name), std::move(setup), std::move(page_scripts)};
}

}  // namespace harbor
