// The built-in command modules: app, event, image, resources, and the channel-fetch
// module. Each lives in <name>_module.cpp as a constexpr table of its commands.
#pragma once

#include <span>
#include <string_view>

#include "harbor/modules/command_table.h"

namespace harbor::modules {

std::span<const CommandEntry> app_commands();
std::span<const CommandEntry> event_commands();
std::span<const CommandEntry> image_commands();
std::span<const CommandEntry> resources_commands();
/// The channel-fetch command, which the dispatch lets through without a grant.
std::span<const CommandEntry> channel_store_commands();

/// A module as pages name it in command keys ("plugin:<name>|<command>"), with its table.
struct CommandModule {
  std::string_view name;
  std::span<const CommandEntry> (*commands)();
};

/// The modules whose commands the access tables grant; a module added here is registered
/// with the bridge and checked against the access tables by the modules' unit test.
std::span<const CommandModule> core_command_modules();

/// Registers the modules above and the channel-fetch module with the application's bridge.
void register_core_modules(ApplicationHandle& app);

}  // namespace harbor::modules
