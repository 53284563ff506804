// Plugins: a name, a setup run when the application initialises it, and page scripts.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "harbor/shared/json.h"
#include "harbor/support/result.h"

namespace harbor {

class ApplicationHandle;

using PluginSetup = std::function<Result<void>(ApplicationHandle&, const JsonValue* settings)>;

struct PluginDescriptor {
  std::string name;
  PluginSetup setup;                      // may be empty
  std::vector<std::string> page_scripts;  // run in every page before its own scripts
};

/// Builds a descriptor. A name the framework rejects ("core", "harbor", or anything but
/// lower-case letters, digits and "-") is the fatal stop "valid plugin".
PluginDescriptor make_plugin(std::string name, PluginSetup setup = {}, std::vector<std::string> page_scripts = {});

/// True for names the framework accepts as plugin names.
bool is_valid_plugin_name(std::string_view name);

}  // namespace harbor
