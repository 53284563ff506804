/*
 * Linux finds the running program through /proc/self/exe, but starting an installer always fails
 * here, with an error naming the path it was given; result codes become a generic text carrying
 * the number.
 */
#include <unistd.h>

#include <cstdint>

#include "harbor/platform/update_host.h"

namespace harbor::platform {

std::optional<std::filesystem::path> running_executable_path() {
  std::error_code ec;
  auto path = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return std::nullopt;
  return path;
}

Result<void> shell_start_installer(const std::string& program, const std::string&) {
  return make_error("installing an update is not supported on this platform; the verified installer was written to " +
                    program);
}

std::string shell_execute_failure_text(long long result) { return "ShellExecuteW failed with code " + std::to_string(result); }

}  // namespace harbor::platform
