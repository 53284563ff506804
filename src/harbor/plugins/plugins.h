// Descriptors of the five plugins. Each plugin's own commands and setup live in its file.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "harbor/runtime/plugin.h"

namespace harbor {
class ApplicationHandle;
}

namespace harbor::plugins {

/// Called on the main thread with a second start's arguments (program path first) and
/// working directory.
using SecondInstanceHandler =
    std::function<void(ApplicationHandle&, const std::vector<std::string>& args, const std::string& cwd)>;

PluginDescriptor init_single_instance_plugin(SecondInstanceHandler handler);
PluginDescriptor init_deep_link_plugin();
PluginDescriptor init_opener_plugin(bool open_links_on_click);
PluginDescriptor init_updater_plugin();
PluginDescriptor init_process_plugin();

}  // namespace harbor::plugins
