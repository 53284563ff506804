#include "harbor/runtime/builder.h"

#include <algorithm>
#include <array>

#include "harbor/platform/os.h"
#include "harbor/shared/fatal.h"
#include "harbor/support/z85.h"

namespace harbor {

ApplicationBuilder& ApplicationBuilder::add_plugin(PluginDescriptor plugin) {
  std::erase_if(m_plugins, [&](const PluginDescriptor& p) { return p.name == plugin.name; });
  m_plugins.push_back(std::move(plugin));
  return *this;
}

ApplicationBuilder& ApplicationBuilder::set_setup_hook(SetupCallback hook) {
  m_setup = nullptr;
  m_setup = std::move(hook);
  return *this;
}

Result<CallKey> make_call_key() {
  std::array<std::uint8_t, 16> bytes{};
  if (auto r = platform::fill_random(bytes); !r) return r.take_error();
  return *support::z85_encode(bytes);
}

ApplicationBuilder new_application_builder() {
  ApplicationBuilder builder;
  auto key = make_call_key();
  if (!key) fatal_stop("failed to draw the bridge call key: " + key.error().message);
  builder.m_call_key = std::move(key).value();
  return builder;
}

}  // namespace harbor
