// The compiled-in application context.
#pragma once

#include "harbor/runtime/config.h"

namespace quorvane {

/// Constructs the context value by value from the build's constants. A constant that
/// does not parse is a fatal stop. Runs only on the context-creation thread.
harbor::ApplicationContext build_application_context(harbor::FrontendAssets assets);

}  // namespace quorvane
