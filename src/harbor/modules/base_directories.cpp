#include "harbor/modules/base_directories.h"

#include <array>

#include "harbor/platform/paths.h"
#include "harbor/support/path_rules.h"

namespace harbor::modules {

namespace paths = support::paths;
using platform::UserFolder;

namespace {

// What a directory code names: a user folder, the executable's directory, the temporary
// directory or nothing, then optionally the application identifier and "logs". `variable`
// is its name in path patterns.
struct DirectoryCode {
  enum class Base { None, Folder, Resource, Temp };
  std::string_view variable;
  Base base = Base::None;
  UserFolder folder = UserFolder::Profile;
  bool with_identifier = false;
  bool logs = false;
};

constexpr DirectoryCode folder(std::string_view variable, UserFolder f, bool with_identifier = false, bool logs = false) {
  return {variable, DirectoryCode::Base::Folder, f, with_identifier, logs};
}

// Codes 1 to 23, in order.
constexpr std::array<DirectoryCode, kDirectoryCodeCount> kDirectoryCodes = {
    folder("AUDIO", UserFolder::Music),
    folder("CACHE", UserFolder::LocalAppData),
    folder("CONFIG", UserFolder::RoamingAppData),
    folder("DATA", UserFolder::RoamingAppData),
    folder("LOCALDATA", UserFolder::LocalAppData),
    folder("DOCUMENT", UserFolder::Documents),
    folder("DOWNLOAD", UserFolder::Downloads),
    folder("PICTURE", UserFolder::Pictures),
    folder("PUBLIC", UserFolder::Public),
    folder("VIDEO", UserFolder::Videos),
    DirectoryCode{"RESOURCE", DirectoryCode::Base::Resource},
    DirectoryCode{"TEMP", DirectoryCode::Base::Temp},
    folder("APPCONFIG", UserFolder::RoamingAppData, true),
    folder("APPDATA", UserFolder::RoamingAppData, true),
    folder("APPLOCALDATA", UserFolder::LocalAppData, true),
    folder("APPCACHE", UserFolder::LocalAppData, true),
    folder("APPLOG", UserFolder::LocalAppData, true, true),
    folder("DESKTOP", UserFolder::Desktop),
    DirectoryCode{"EXE"},
    DirectoryCode{"FONT"},
    folder("HOME", UserFolder::Profile),
    DirectoryCode{"RUNTIME"},
    folder("TEMPLATE", UserFolder::Templates),
};

}  // namespace

Result<std::string> base_directory(std::uint16_t code, const std::string& identifier) {
  const Error unknown{"unknown path"};
  if (code < 1 || code > kDirectoryCodes.size()) return unknown;
  const DirectoryCode& entry = kDirectoryCodes[code - 1];
  std::optional<std::string> dir;
  switch (entry.base) {
    case DirectoryCode::Base::None: return unknown;
    case DirectoryCode::Base::Folder: dir = platform::user_folder(entry.folder); break;
    case DirectoryCode::Base::Resource: dir = platform::executable_directory(); break;
    case DirectoryCode::Base::Temp: dir = platform::temp_directory(); break;
  }
  if (!dir) return unknown;
  if (entry.with_identifier) *dir = paths::join_onto(*dir, identifier, paths::kHostStyle);
  if (entry.logs) *dir = paths::join_onto(*dir, "logs", paths::kHostStyle);
  return *dir;
}

bool is_resource_directory(std::uint16_t code) {
  return code >= 1 && code <= kDirectoryCodes.size() && kDirectoryCodes[code - 1].base == DirectoryCode::Base::Resource;
}

std::optional<std::uint16_t> base_directory_variable(std::string_view name) {
  for (std::size_t i = 0; i < kDirectoryCodes.size(); ++i)
    if (kDirectoryCodes[i].variable == name) return static_cast<std::uint16_t>(i + 1);
  return std::nullopt;
}

}  // namespace harbor::modules
