// The Linux counterparts of the Win32 folders: the XDG base directories for the
// application-data folders, the XDG user directories (user-dirs.dirs) for the others.
#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include "harbor/platform/paths.h"
#include "harbor/support/path_rules.h"

namespace harbor::platform {
namespace {

using support::paths::Style;

std::optional<std::string> absolute_env(const char* name) {
  const char* value = std::getenv(name);
  // The XDG rules ignore a relative value.
  if (value && value[0] == '/') return std::string(value);
  return std::nullopt;
}

std::optional<std::string> home() {
  if (auto h = absolute_env("HOME")) return h;
  if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir && pw->pw_dir[0] == '/') return std::string(pw->pw_dir);
  return std::nullopt;
}

std::optional<std::string> base_directory(const char* variable, const char* fallback) {
  if (auto v = absolute_env(variable)) return v;
  if (auto h = home()) return support::paths::join_onto(*h, fallback, Style::Posix);
  return std::nullopt;
}

// One entry of user-dirs.dirs: XDG_<NAME>_DIR="$HOME/..." or an absolute path. Read at
// every call, as the folders are asked of the system each time.
std::optional<std::string> user_dir(const char* name) {
  auto config = base_directory("XDG_CONFIG_HOME", ".config");
  if (!config) return std::nullopt;
  std::ifstream file(support::paths::join_onto(*config, "user-dirs.dirs", Style::Posix));
  const std::string key = std::string("XDG_") + name + "_DIR=";
  std::optional<std::string> found;
  for (std::string line; std::getline(file, line);) {
    std::size_t start = line.find_first_not_of(" \t");
    if (start == std::string::npos || line.compare(start, key.size(), key) != 0) continue;
    std::string value = line.substr(start + key.size());
    if (value.size() < 2 || value.front() != '"' || value.back() != '"') continue;
    value = value.substr(1, value.size() - 2);
    std::string unescaped;
    for (std::size_t i = 0; i < value.size(); ++i) {
      if (value[i] == '\\' && i + 1 < value.size()) ++i;
      unescaped += value[i];
    }
    if (unescaped.starts_with("$HOME")) {
      auto h = home();
      if (!h) continue;
      std::string rest = unescaped.substr(5);
      if (!rest.empty() && rest[0] != '/') continue;
      unescaped = *h + rest;
    } else if (unescaped.empty() || unescaped[0] != '/') {
      continue;
    }
    while (unescaped.size() > 1 && unescaped.back() == '/') unescaped.pop_back();
    found = unescaped;  // the last entry wins, as in the XDG user-dirs tools
  }
  return found;
}

std::optional<std::string> process_executable_directory() {
  std::string buffer(4096, '\0');
  const ssize_t n = readlink("/proc/self/exe", buffer.data(), buffer.size());
  if (n <= 0 || static_cast<std::size_t>(n) >= buffer.size()) return std::nullopt;
  buffer.resize(static_cast<std::size_t>(n));
  auto dir = support::paths::dirname(buffer, Style::Posix);
  if (!dir || dir->empty()) return std::nullopt;
  return *dir;
}

// Taken once, when the program is loaded.
const std::optional<std::string> g_executable_directory = process_executable_directory();

}  // namespace

std::optional<std::string> user_folder(UserFolder folder) {
  switch (folder) {
    case UserFolder::Music: return user_dir("MUSIC");
    case UserFolder::LocalAppData: return base_directory("XDG_DATA_HOME", ".local/share");
    case UserFolder::RoamingAppData: return base_directory("XDG_CONFIG_HOME", ".config");
    case UserFolder::Documents: return user_dir("DOCUMENTS");
    case UserFolder::Downloads: return user_dir("DOWNLOAD");
    case UserFolder::Pictures: return user_dir("PICTURES");
    case UserFolder::Public: return user_dir("PUBLICSHARE");
    case UserFolder::Videos: return user_dir("VIDEOS");
    case UserFolder::Desktop: return user_dir("DESKTOP");
    case UserFolder::Profile: return home();
    case UserFolder::Templates: return user_dir("TEMPLATES");
  }
  return std::nullopt;
}

std::optional<std::string> temp_directory() {
  if (auto t = absolute_env("TMPDIR")) return t;
  return std::string("/tmp");
}

Result<std::string> current_directory() {
  std::string buffer(4096, '\0');
  while (!getcwd(buffer.data(), buffer.size())) {
    if (errno != ERANGE) return make_error(std::strerror(errno));
    buffer.resize(buffer.size() * 2);
  }
  buffer.resize(std::strlen(buffer.c_str()));
  return buffer;
}

std::optional<std::string> executable_directory() { return g_executable_directory; }

}  // namespace harbor::platform
