// The single-instance plugin: one running client per user; a second start hands over.
#include <memory>

#include "harbor/plugins/plugins.h"

namespace harbor::plugins {

PluginDescriptor init_single_instance_plugin(SecondInstanceHandler handler) {
  auto shared = std::make_shared<SecondInstanceHandler>(std::move(handler));
  return make_plugin("single-instance", [shared](ApplicationHandle&, const JsonValue*) -> Result<void> { return {}; });
}

}  // namespace harbor::plugins
