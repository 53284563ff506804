// The opener plugin: links and files opened with the system's default handlers.
#include "harbor/plugins/plugins.h"

namespace harbor::plugins {

PluginDescriptor init_opener_plugin(bool /*open_links_on_click*/) { return make_plugin("opener"); }

}  // namespace harbor::plugins
