// The process plugin: exit and restart offered to the pages.
#include "harbor/plugins/plugins.h"

namespace harbor::plugins {

PluginDescriptor init_process_plugin() { return make_plugin("process"); }

}  // namespace harbor::plugins
