// The built-in command modules the bridge registers itself: app, event, image, menu,
// path, resources, and the channel-fetch command's module.
#pragma once

#include <span>
#include <string>

#include "harbor/bridge/command.h"
#include "harbor/modules/command_table.h"

namespace harbor::modules {

bool handle_app_command(bridge::Invoke& invoke);
bool handle_event_command(bridge::Invoke& invoke);
bool handle_image_command(bridge::Invoke& invoke);
bool handle_resources_command(bridge::Invoke& invoke);
bool handle_channel_store_command(bridge::Invoke& invoke);
bool handle_path_command(bridge::Invoke& invoke);
bool handle_menu_command(bridge::Invoke& invoke);

std::span<const CommandEntry> path_commands();
std::span<const CommandEntry> menu_commands();

/// The path module's page script: the platform's path separator and list delimiter.
std::string path_page_script();

/// An image the host keeps for the pages: RGBA pixels, rows top to bottom.
struct ImageResource;
/// The pixels of the image kept under `rid` in a window's table, or the invalid-id error.
Result<IconImage> image_pixels(const ApplicationHandle& app, const std::string& window_label, std::uint32_t rid);

/// Registers the modules above with the application's bridge.
void register_core_modules(ApplicationHandle& app);

}  // namespace harbor::modules
