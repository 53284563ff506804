// The framework's composition: the one place that puts the bridge, the core modules and
// the window-event hooks on an application, and the run that does it before the plugins.
#pragma once

#include <memory>
#include <optional>

#include "harbor/bridge/bridge.h"
#include "harbor/runtime/application.h"

namespace harbor {

/// Installs the bridge with `gate`, the page-listener table, the core modules and the
/// channel-fetch command, and the close-requested and window-destroyed hooks.
Result<void> install_core(ApplicationHandle& app, std::shared_ptr<bridge::AccessGate> gate);

/// Builds the application on `backend` with the core installed (its access gate over the
/// context's rules) and runs its event loop; returns the loop's exit code. A failure
/// before the loop starts is returned; a fatal stop in the loop unwinds. `handle_out`, when
/// given, receives the application's handle once it exists.
Result<int> run_application_loop(ApplicationBuilder builder, ApplicationContext context,
                                 std::unique_ptr<platform::Backend> backend,
                                 std::optional<ApplicationHandle>* handle_out = nullptr);

/// The framework's run: builds on this build's backend, runs the event loop and ends the
/// process with its exit code. Returns only when building fails.
Result<void> run_application(ApplicationBuilder builder, ApplicationContext context);

}  // namespace harbor
