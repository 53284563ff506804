// What the updater asks of the operating system: this program's path and arguments, and
// the start of an installer through the shell.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "harbor/support/result.h"

namespace harbor::platform {

/// The running executable's path, or nothing when the system does not tell it.
std::optional<std::filesystem::path> running_executable_path();

/// Starts `program` with `parameters` through the shell's open operation (Windows). On
/// Linux a Windows installer cannot run: the answer is a refusal naming the written file.
Result<void> shell_start_installer(const std::string& program, const std::string& parameters);

/// The text for a ShellExecuteW result of 32 or less.
std::string shell_execute_failure_text(long long result);

}  // namespace harbor::platform
