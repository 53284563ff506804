// The program's entry: only the start-up routine runs here.
#include <cstdio>

#include "harbor/shared/fatal.h"
#include "harbor/platform/os.h"
#include "quorvane/start.h"

namespace {

int program_entry() {
  try {
    quorvane::start_application();
  } catch (const harbor::FatalStop&) {
    // The diagnostic is already on the error stream.
    harbor::platform::exit_process(harbor::kFatalExitCode);
  }
  return 0;
}

}  // namespace

int main() { return program_entry(); }
