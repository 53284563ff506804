// Operating-system services below the window system: random source, threads, process.
// Implemented once per system (os/os_linux.cpp, os/os_win32.cpp), chosen by CMake.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <optional>
#include <string>
#include <vector>

#include "harbor/support/result.h"

namespace harbor::platform {

/// Fills the buffer from the OS random source (getrandom / BCryptGenRandom).
Result<void> fill_random(std::span<std::uint8_t> out);

/// An OS thread started with a given stack reservation and name.
class NativeThread {
 public:
  virtual ~NativeThread() = default;
  /// Waits without a time limit for the thread to end.
  virtual void join() = 0;
};

/// Starts `body` at once on a new thread with `stack_size` bytes reserved. The name is
/// handed to the OS as the thread's description (Linux keeps its first 15 bytes).
Result<std::unique_ptr<NativeThread>> start_native_thread(const std::string& name, std::size_t stack_size,
                                                          std::function<void()> body);

/// The calling thread's stack reservation in bytes, as the OS reports it.
std::size_t current_thread_stack_size();
/// The calling thread's name as the OS holds it.
std::string current_thread_os_name();

/// The program's own executable, absolute, as taken once when the process started;
/// nothing when the system did not tell.
const std::optional<std::string>& starting_executable_path();
/// The process's arguments, program path first (UTF-8; on Windows split from the command
/// line by the standard rules, unpaired surrogates as U+FFFD).
std::vector<std::string> process_arguments();
/// Starts `path` with `args` (argument list without the program path), inheriting the
/// working directory and environment, and does not wait for it.
Result<void> start_detached_process(const std::string& path, const std::vector<std::string>& args);

/// Ends the process with `code` after the C runtime's at-exit work.
[[noreturn]] void exit_process(int code);
/// Ends the process at once through the system's fail-fast path.
[[noreturn]] void fail_fast();

}  // namespace harbor::platform
