// The process's own executable and arguments, and the start of a detached one.
#include <spawn.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>

#include "harbor/platform/os.h"

extern char** environ;

namespace harbor::platform {
namespace {

std::optional<std::string> read_executable_path() {
  std::string buffer(256, '\0');
  // readlink cuts a long path silently and adds no terminator, so only a count below the buffer
  // size proves the path is whole. A path of exactly 256 bytes fills the first buffer and is read
  // again with 512.
  while (true) {
    const ssize_t n = readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (n < 0) return std::nullopt;
    if (static_cast<std::size_t>(n) < buffer.size()) {
      buffer.resize(static_cast<std::size_t>(n));
      return buffer;
    }
    buffer.resize(buffer.size() * 2);
  }
}

// Taken before main, so a later change of directory or a replaced file cannot move it.
const std::optional<std::string> g_starting_executable = read_executable_path();

}  // namespace

const std::optional<std::string>& starting_executable_path() { return g_starting_executable; }

// The kernel ends each argument with a NUL, so the bytes a, NUL, NUL, b, NUL give "a", "" and "b"
// with no extra empty entry at the end. If the file cannot be read, the list is empty.
std::vector<std::string> process_arguments() {
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  const std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::string> args;
  std::size_t start = 0;
  while (start < all.size()) {
    const std::size_t end = all.find('\0', start);
    args.push_back(all.substr(start, end - start));
    // Text without a final NUL is still taken, because substr clamps the oversized count. Without
    // this break, npos + 1 would wrap to 0 and start over.
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return args;
}

Result<void> start_detached_process(const std::string& path, const std::vector<std::string>& args) {
  std::vector<char*> argv;
  // The path becomes argv[0], so args holds only what follows it. The pointers borrow from path
  // and args, which outlive the call.
  argv.push_back(const_cast<char*>(path.c_str()));
  for (const auto& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  // posix_spawn returns its error number instead of setting errno. It takes the path as given,
  // without searching PATH.
  if (const int rc = posix_spawn(&pid, path.c_str(), nullptr, nullptr, argv.data(), environ); rc != 0)
    return make_error(std::string(std::strerror(rc)) + " (os error " + std::to_string(rc) + ")");
  return {};
}

}  // namespace harbor::platform
