// A module's commands as one fixed table: command name to handler.
#pragma once

#include <span>
#include <string_view>

#include "harbor/bridge/command.h"

namespace harbor::modules {

/// One row of a module's command table.
struct CommandEntry {
  std::string_view name;
  void (*run)(bridge::Invoke& invoke);
};

/// A row's runner for a command that answers once with its Result.
template <Result<JsonValue> (*Command)(const bridge::Invoke&)>
void answer_with(bridge::Invoke& invoke) {
  invoke.answer(Command(invoke));
}

/// Runs the row named by the call's command. False when no row names it, which the
/// dispatch answers with "Command {} not found".
bool dispatch_command(std::span<const CommandEntry> table, bridge::Invoke& invoke);

}  // namespace harbor::modules
