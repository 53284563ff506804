// Plugin commands run as tasks off the event-loop thread and answer from there.
#pragma once

#include <functional>

#include "harbor/bridge/command.h"

namespace harbor::plugins {

/// Runs `work` on a worker thread of its own and answers the call, on the event-loop
/// thread, with its result (its value, or its error's text); an exception's text rejects it.
void answer_in_task(const bridge::Invoke& invoke, std::function<Result<JsonValue>()> work);

}  // namespace harbor::plugins
