// The app module: facts about the application and the bridge. register_listener and
// remove_listener are granted to the pages but have no row: they answer "not found".
#include "harbor/bridge/names.h"
#include "harbor/modules/core_modules.h"
#include "harbor/runtime/installer_kind.h"

namespace harbor::modules {

namespace {

void version(bridge::Invoke& invoke) {
  const auto& context = invoke.app.context();
  invoke.resolve(JsonValue(context.config.version.value_or(context.package.version.to_string())));
}

void name(bridge::Invoke& invoke) {
  const auto& context = invoke.app.context();
  invoke.resolve(JsonValue(context.config.product_name.value_or(context.package.name)));
}

void identifier(bridge::Invoke& invoke) { invoke.resolve(JsonValue(invoke.app.config().identifier)); }

void harbor_version(bridge::Invoke& invoke) { invoke.resolve(JsonValue(std::string(bridge::kBridgeVersion))); }

void bundle_type(bridge::Invoke& invoke) {
  auto kind = installer_kind();
  invoke.resolve(kind ? JsonValue(*kind) : JsonValue(nullptr));
}

void supports_multiple_windows(bridge::Invoke& invoke) { invoke.resolve(JsonValue(true)); }

constexpr CommandEntry kCommands[] = {
    {"version", version},
    {"name", name},
    {"identifier", identifier},
    {"harbor_version", harbor_version},
    {"bundle_type", bundle_type},
    {"supports_multiple_windows", supports_multiple_windows},
};

}  // namespace

std::span<const CommandEntry> app_commands() { return kCommands; }

}  // namespace harbor::modules
