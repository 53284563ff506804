// The plugins' page scripts (src/harbor/plugins/js), compiled in at build time.
#pragma once

#include <string_view>

namespace harbor::plugins::page_scripts {

extern const std::string_view link_click;  // the opener's routing of link clicks

}  // namespace harbor::plugins::page_scripts
