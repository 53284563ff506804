// The program's start: builder assembly, context thread, and the framework's run.
#pragma once

#include <string>
#include <vector>

#include "harbor/plugins/plugins.h"
#include "harbor/runtime/application.h"
#include "harbor/runtime/builder.h"

namespace quorvane {

/// Name and stack of the context-creation thread.
inline constexpr char kContextThreadName[] = "harbor-generated-context-builder";
inline constexpr std::size_t kContextThreadStack = 8 * 1024 * 1024;
/// Written when the context build fails; exit code 101 follows.
inline constexpr char kContextFailureLine[] = "harbor: the generated context failed while being built\n";
inline constexpr char kRunFailureMessage[] = "error while running harbor's app loop";

static_assert(sizeof(kContextThreadName) - 1 == 32);
static_assert(sizeof(kContextFailureLine) - 1 == 55);
static_assert(sizeof(kRunFailureMessage) - 1 == 37);

/// Steps 1 to 5 of the start: the builder with its three plugins and the setup hook.
harbor::ApplicationBuilder assemble_builder();

/// A second start's hand-over: its arguments to the deep-link plugin, then the main
/// window restored, shown and focused. The working directory is not used.
void on_second_instance(harbor::ApplicationHandle& app, const std::vector<std::string>& args,
                             const std::string& cwd);

/// Registers the updater, then the process plugin; the first failure is returned.
harbor::Result<void> setup_hook(harbor::ApplicationHandle& app);

/// Builds the context on its own thread, then hands builder and context to the run.
void start_application();

}  // namespace quorvane
