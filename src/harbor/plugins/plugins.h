// Descriptors of the five plugins. Each plugin's own commands and setup live in its own file.
#pragma once

#include <filesystem>
#include <functional>
#include <span>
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

namespace harbor::modules {
struct CommandEntry;
struct CommandModule;
}

namespace harbor::plugins {

/// The process plugin's commands: "exit" (argument "code", a signed 32-bit integer) and
/// "restart"; each only asks the event loop to end and answers null.
std::span<const modules::CommandEntry> process_commands();

/// The plugins' command tables under the module words the pages use; the command-table test
/// checks each against the access tables.
std::span<const modules::CommandModule> plugin_command_modules();

/// Hands a second start's arguments (program path first) to the deep-link plugin, which
/// delivers a single link of a configured scheme to the pages; nothing when its state is absent.
void forward_deep_link_arguments(ApplicationHandle& app, const std::vector<std::string>& args);

}  // namespace harbor::plugins
