#include "harbor/modules/command_table.h"

namespace harbor::modules {

bool dispatch_command(std::span<const CommandEntry> table, bridge::Invoke& invoke) {
  // Tables hold a few dozen rows at most: a linear scan beats building an index per call.
  for (const auto& entry : table) {
    if (entry.name == invoke.command) {
      entry.run(invoke);
      return true;
    }
  }
  return false;
}

}  // namespace harbor::modules
