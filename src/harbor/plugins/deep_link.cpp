// The deep-link plugin: the application's URL schemes and the links given to it.
#include "harbor/plugins/plugins.h"

namespace harbor::plugins {

PluginDescriptor init_deep_link_plugin() { return make_plugin("deep-link"); }

void forward_deep_link_arguments(ApplicationHandle&, const std::vector<std::string>&) {}

}  // namespace harbor::plugins
