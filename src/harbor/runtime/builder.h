// The application builder: plugins in order, the setup hook, and the framework defaults.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "harbor/runtime/plugin.h"
#include "harbor/support/result.h"

namespace harbor {

class ApplicationHandle;

/// Runs once, on the main thread, after the configured windows exist.
using SetupCallback = std::function<Result<void>(ApplicationHandle&)>;

/// The per-run key every bridge call must carry: 16 random bytes, Z85 (20 characters).
using CallKey = std::string;

class ApplicationBuilder {
 public:
  /// Appends the plugin; an earlier one with the same name is removed first.
  ApplicationBuilder& add_plugin(PluginDescriptor plugin);
  /// Releases the previous callback, then stores this one.
  ApplicationBuilder& set_setup_hook(SetupCallback hook);

  const std::vector<PluginDescriptor>& plugins() const { return m_plugins; }
  std::vector<PluginDescriptor> take_plugins() { return std::move(m_plugins); }
  SetupCallback take_setup_hook() { return std::move(m_setup); }
  const CallKey& call_key() const { return m_call_key; }

 private:
  friend ApplicationBuilder new_application_builder();
  ApplicationBuilder() = default;

  std::vector<PluginDescriptor> m_plugins;
  SetupCallback m_setup = [](ApplicationHandle&) -> Result<void> { return {}; };
  CallKey m_call_key;
};

/// A builder with the framework's defaults and no plugins. A failing OS random source is
/// a fatal stop: the bridge cannot be keyed without it.
ApplicationBuilder new_application_builder();

/// A fresh call key from the OS random source.
Result<CallKey> make_call_key();

}  // namespace harbor
