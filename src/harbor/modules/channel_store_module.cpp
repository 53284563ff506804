// The channel-store module: the page fetches an answer too large to send inline.
#include "harbor/bridge/bridge.h"
#include "harbor/modules/core_modules.h"

namespace harbor::modules {

namespace {

void fetch(bridge::Invoke& invoke) {
  auto body = bridge::fetch_channel_data(bridge::Bridge::of(invoke.app).channel_data(), invoke.webview_label, invoke.headers);
  if (body) invoke.resolve(std::move(body).value());
  else invoke.reject(body.error().message);
}

constexpr CommandEntry kCommands[] = {{"fetch", fetch}};

}  // namespace

std::span<const CommandEntry> channel_store_commands() { return kCommands; }

}  // namespace harbor::modules
