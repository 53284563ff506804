// The built-in command modules: app, event, image, menu, path, resources, window, webview,
// and the channel-fetch module. Each lives in <name>_module.cpp as a constexpr table of its
// commands.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "harbor/modules/command_table.h"
#include "harbor/shared/icon_image.h"

namespace harbor::modules {

std::span<const CommandEntry> app_commands();
std::span<const CommandEntry> event_commands();
std::span<const CommandEntry> image_commands();
std::span<const CommandEntry> menu_commands();
std::span<const CommandEntry> path_commands();
std::span<const CommandEntry> resources_commands();
std::span<const CommandEntry> window_commands();
std::span<const CommandEntry> webview_commands();
/// The channel-fetch command, which the dispatch lets through without a grant.
std::span<const CommandEntry> channel_store_commands();

/// The path module's page script: the platform's path separator and list delimiter.
std::string path_page_script();

/// The pixels of the image kept under `rid` in a window's table, or the invalid-id error.
Result<IconImage> image_pixels(const ApplicationHandle& app, const std::string& window_label, std::uint32_t rid);

/// A module as pages name it in command keys ("plugin:<name>|<command>"), with its table.
struct CommandModule {
  std::string_view name;
  std::span<const CommandEntry> (*commands)();
};

/// The modules whose commands the access tables grant; a module added here is registered
/// with the bridge and checked against the access tables by the modules' unit test.
std::span<const CommandModule> core_command_modules();

/// Registers the modules above and the channel-fetch module with the application's bridge,
/// and the modules' page scripts with it.
void register_core_modules(ApplicationHandle& app);

}  // namespace harbor::modules
