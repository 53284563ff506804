// Fatal stops: a diagnostic on stderr, then unwinding to the thread's entry, exit code 101.
#pragma once

#include <source_location>
#include <string>

namespace harbor {

/// Thrown by fatal_stop after its diagnostic is written; caught at a thread's entry.
struct FatalStop {
  std::string message;
};

/// Writes "thread '<name>' stopped at <file>:<line>:<column>:\n<message>" to stderr and
/// unwinds with FatalStop.
[[noreturn]] void fatal_stop(std::string message, std::source_location where = std::source_location::current());

/// The exit code of every fatal stop.
inline constexpr int kFatalExitCode = 101;

/// Name of the calling thread as the framework knows it ("main" for the main thread).
std::string current_thread_name();
/// Records the calling thread's name (done by the thread facility on entry).
void enter_spawned_thread(std::string name);

}  // namespace harbor
