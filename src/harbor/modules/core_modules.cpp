#include "harbor/modules/core_modules.h"

#include "harbor/bridge/bridge.h"
#include "harbor/bridge/names.h"

namespace harbor::modules {

void register_core_modules(ApplicationHandle& app) {
  auto& bridge = bridge::Bridge::of(app);
  bridge.register_module("app", handle_app_command);
  bridge.register_module("event", handle_event_command);
  bridge.register_module("image", handle_image_command);
  bridge.register_module("menu", handle_menu_command);
  bridge.register_module("path", handle_path_command);
  bridge.register_module("resources", handle_resources_command);
  bridge.register_module(std::string(bridge::kChannelStoreModule), handle_channel_store_command);
}

bool handle_channel_store_command(bridge::Invoke& invoke) {
  if (invoke.command != "fetch") return false;
  auto body = bridge::fetch_channel_data(bridge::Bridge::of(invoke.app).channel_data(), invoke.webview_label, invoke.headers);
  if (body) invoke.resolve(std::move(body).value());
  else invoke.reject(body.error().message);
  return true;
}

}  // namespace harbor::modules
