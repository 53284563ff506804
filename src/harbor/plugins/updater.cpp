// The updater plugin: release check, download, signature check and installation.
#include "harbor/plugins/plugins.h"

namespace harbor::plugins {

PluginDescriptor init_updater_plugin() { return make_plugin("updater"); }

}  // namespace harbor::plugins
