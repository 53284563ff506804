#include "harbor/plugins/plugins.h"

#include <memory>

namespace harbor::plugins {

// The hand-over between two starts, deep links, the opener's commands and link-click
// script, the updater and the process commands each attach their setup and scripts to
// these descriptors in their own source files as they are built; until then a plugin is
// registered by name and does nothing when initialised.

PluginDescriptor init_single_instance_plugin(SecondInstanceHandler handler) {
  auto shared = std::make_shared<SecondInstanceHandler>(std::move(handler));
  return make_plugin("single-instance", [shared](ApplicationHandle&, const JsonValue*) -> Result<void> { return {}; });
}

PluginDescriptor init_deep_link_plugin() { return make_plugin("deep-link"); }

PluginDescriptor init_opener_plugin(bool /*open_links_on_click*/) { return make_plugin("opener"); }

PluginDescriptor init_updater_plugin() { return make_plugin("updater"); }

PluginDescriptor init_process_plugin() { return make_plugin("process"); }

}  // namespace harbor::plugins
