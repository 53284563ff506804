// The resources module: the pages release what the host keeps for them.
#include "harbor/modules/core_modules.h"
#include "harbor/bridge/resource_table.h"

namespace harbor::modules {

namespace {

void close(bridge::Invoke& invoke) {
  auto rid = invoke.u32_arg("rid");
  if (!rid) return invoke.reject(rid.error().message);
  auto closed = resource_table(invoke.app, invoke.window_label)->close(*rid);
  if (closed) invoke.resolve(JsonValue(nullptr));
  else invoke.reject(closed.error().message);
}

constexpr CommandEntry kCommands[] = {{"close", close}};

}  // namespace

std::span<const CommandEntry> resources_commands() { return kCommands; }

}  // namespace harbor::modules
