// The built-in command modules the bridge registers itself: app, event, image, resources,
// window, webview, and the channel-fetch command's module.
#pragma once

#include <span>

#include "harbor/bridge/command.h"
#include "harbor/modules/command_table.h"

namespace harbor::modules {

bool handle_app_command(bridge::Invoke& invoke);
bool handle_event_command(bridge::Invoke& invoke);
bool handle_image_command(bridge::Invoke& invoke);
bool handle_resources_command(bridge::Invoke& invoke);
bool handle_channel_store_command(bridge::Invoke& invoke);
bool handle_window_command(bridge::Invoke& invoke);
bool handle_webview_command(bridge::Invoke& invoke);

/// The command tables of the window and web-view modules.
std::span<const CommandEntry> window_commands();
std::span<const CommandEntry> webview_commands();

/// An image the host keeps for the pages: RGBA pixels, rows top to bottom.
struct ImageResource;

/// Registers the modules above with the application's bridge.
void register_core_modules(ApplicationHandle& app);

}  // namespace harbor::modules
