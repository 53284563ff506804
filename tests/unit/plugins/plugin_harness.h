// The bridge harness with the deep-link and opener plugins registered, and calls whose
// answers come from worker threads.
#pragma once

#include <chrono>
#include <future>

#include "harbor/plugins/plugins.h"
#include "unit/bridge/harness.h"

namespace plugin_test {

using bridge_test::JsonValue;
namespace bridge = harbor::bridge;
namespace platform = harbor::platform;
using Outcome = std::pair<std::string, JsonValue>;

struct PluginHarness : bridge_test::Harness {
  explicit PluginHarness(harbor::ApplicationContext context = default_context()) : Harness(std::move(context)) {}

  void register_plugins() {
    for (auto plugin : {harbor::plugins::init_deep_link_plugin(), harbor::plugins::init_opener_plugin(true)})
      if (auto r = handle->register_plugin(std::move(plugin)); !r) throw std::runtime_error(r.error().message);
  }

  /// The call's outcome ("ok" / "error") and body, waiting for an answer given off the loop.
  Outcome call_and_wait(const std::string& key, const JsonValue& payload = JsonValue::object()) {
    const std::string text = payload.dump();
    auto answered = std::make_shared<std::promise<platform::SchemeResponse>>();
    auto future = answered->get_future();
    view().scheme_request(std::string(bridge::kBridgeProtocol), protocol_request(Call{key, {text.begin(), text.end()}}),
                          [answered](platform::SchemeResponse r) { answered->set_value(std::move(r)); });
    // The answer comes back through the loop: run it until the answer is in.
    for (int i = 0; i < 2000 && future.wait_for(std::chrono::milliseconds(10)) != std::future_status::ready; ++i) drain();
    if (future.wait_for(std::chrono::seconds(0)) != std::future_status::ready) return {"none", nullptr};
    auto response = future.get();
    return {*bridge_test::header(response, bridge::kOutcomeHeader), JsonValue::parse(response.body)};
  }
};

}  // namespace plugin_test
