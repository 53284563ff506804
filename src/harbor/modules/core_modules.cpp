/*
 * Hooks the built-in command tables up to the application's bridge: a module's name gets a closure
 * that looks the called command up in that module's table. The channel-store table is registered
 * apart, so it is not in the list that core_command_modules hands out.
 */
#include "harbor/modules/core_modules.h"

#include <array>

#include "harbor/bridge/bridge.h"
#include "harbor/bridge/names.h"

namespace harbor::modules {

namespace {

constexpr std::array kCoreModules{
    CommandModule{"app", app_commands},
    CommandModule{"event", event_commands},
    CommandModule{"image", image_commands},
    CommandModule{"menu", menu_commands},
    CommandModule{"path", path_commands},
    CommandModule{"resources", resources_commands},
    CommandModule{"window", window_commands},
    CommandModule{"webview", webview_commands},
};

void register_table(bridge::Bridge& bridge, std::string_view name, std::span<const CommandEntry> table) {
  // The closure copies the span, not the rows, so a table needs static storage.
  bridge.register_module(std::string(name), [table](bridge::Invoke& invoke) { return dispatch_command(table, invoke); });
}

}  // namespace

std::span<const CommandModule> core_command_modules() { return kCoreModules; }

void register_core_modules(ApplicationHandle& app) {
  auto& bridge = bridge::Bridge::of(app);
  for (const auto& module : kCoreModules) register_table(bridge, module.name, module.commands());
  register_table(bridge, bridge::kChannelStoreModule, channel_store_commands());
  bridge.add_module_script(path_page_script());
}

}  // namespace harbor::modules
