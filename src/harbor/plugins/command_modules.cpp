#include <array>

#include "harbor/modules/core_modules.h"
#include "harbor/plugins/deep_link.h"
#include "harbor/plugins/opener.h"
#include "harbor/plugins/plugins.h"
#include "harbor/plugins/updater/updater.h"

namespace harbor::plugins {
namespace {

constexpr std::array kPluginModules{
    modules::CommandModule{"deep-link", deep_link_commands},
    modules::CommandModule{"opener", opener_commands},
    modules::CommandModule{"process", process_commands},
    modules::CommandModule{"updater", updater_commands},
};

}  // namespace

std::span<const modules::CommandModule> plugin_command_modules() { return kPluginModules; }

}  // namespace harbor::plugins
