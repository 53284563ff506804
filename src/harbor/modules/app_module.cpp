// The app module: facts about the application and the bridge.
#include "harbor/bridge/names.h"
#include "harbor/modules/core_modules.h"
#include "harbor/runtime/installer_kind.h"

namespace harbor::modules {

bool handle_app_command(bridge::Invoke& invoke) {
  const auto& context = invoke.app.context();
  const auto& config = context.config;
  const std::string& c = invoke.command;
  if (c == "version") {
    invoke.resolve(JsonValue(config.version.value_or(context.package.version.to_string())));
  } else if (c == "name") {
    invoke.resolve(JsonValue(config.product_name.value_or(context.package.name)));
  } else if (c == "identifier") {
    invoke.resolve(JsonValue(config.identifier));
  } else if (c == "harbor_version") {
    invoke.resolve(JsonValue(std::string(bridge::kBridgeVersion)));
  } else if (c == "bundle_type") {
    auto kind = installer_kind();
    invoke.resolve(kind ? JsonValue(*kind) : JsonValue(nullptr));
  } else if (c == "supports_multiple_windows") {
    invoke.resolve(JsonValue(true));
  } else {
    // register_listener and remove_listener among them: this handler does not know them.
    return false;
  }
  return true;
}

}  // namespace harbor::modules
