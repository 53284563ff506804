#include <unistd.h>

#include <cstdint>
#include <fstream>
#include <iterator>

#include "harbor/platform/update_host.h"

namespace harbor::platform {

std::optional<std::filesystem::path> running_executable_path() {
  std::error_code ec;
  auto path = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return std::nullopt;
  return path;
}

std::vector<std::string> process_arguments_after_program() {
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::string> args;
  std::size_t start = 0;
  while (start < all.size()) {
    auto end = all.find('\0', start);
    if (end == std::string::npos) end = all.size();
    args.push_back(all.substr(start, end - start));
    start = end + 1;
  }
  if (!args.empty()) args.erase(args.begin());
  return args;
}

Result<void> shell_start_installer(const std::string& program, const std::string&) {
  return make_error("installing an update is not supported on this platform; the verified installer was written to " +
                    program);
}

std::string shell_execute_failure_text(long long result) { return "ShellExecuteW failed with code " + std::to_string(result); }

}  // namespace harbor::platform
