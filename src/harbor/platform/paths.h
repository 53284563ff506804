// The folders and process paths the path module answers with, asked of the system at the
// moment of the call. Win32 takes them from the known folders, GetTempPath2W/GetTempPathW
// and the executable's module path; Linux from the XDG base and user directories, the
// temporary directory and /proc/self/exe (docs/paths.md gives the mapping).
#pragma once

#include <optional>
#include <string>

#include "harbor/support/result.h"

namespace harbor::platform {

/// The user's folders of the directory codes (Win32 names).
enum class UserFolder {
  Music,
  LocalAppData,
  RoamingAppData,
  Documents,
  Downloads,
  Pictures,
  Public,
  Videos,
  Desktop,
  Profile,
  Templates,
};

/// The folder as the system gives it now, or nothing when it gives none.
std::optional<std::string> user_folder(UserFolder folder);

/// The temporary directory, or nothing when the system cannot give it.
std::optional<std::string> temp_directory();

/// The process's current working directory; fails with the system's error text.
Result<std::string> current_directory();

/// The directory of the program's executable as it was when the process started, or
/// nothing when it cannot be found.
std::optional<std::string> executable_directory();

}  // namespace harbor::platform
