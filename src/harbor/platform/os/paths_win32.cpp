/*
 * Reports where the user's known folders, the temporary directory, the working directory and the
 * program's own folder lie, converting each wide Win32 result to narrow text. The first three are
 * asked of the system on each call, while the program's folder comes from a constant filled during
 * static initialization. A lookup that fails gives an empty optional, except for the working
 * directory, whose error carries the system's text.
 */
#include <shlobj.h>
#include <windows.h>

#include "harbor/platform/paths.h"
#include "harbor/platform/win32/wide.h"
#include "harbor/support/path_rules.h"

namespace harbor::platform {
namespace {

const KNOWNFOLDERID& folder_id(UserFolder folder) {
  switch (folder) {
    case UserFolder::Music: return FOLDERID_Music;
    case UserFolder::LocalAppData: return FOLDERID_LocalAppData;
    case UserFolder::RoamingAppData: return FOLDERID_RoamingAppData;
    case UserFolder::Documents: return FOLDERID_Documents;
    case UserFolder::Downloads: return FOLDERID_Downloads;
    case UserFolder::Pictures: return FOLDERID_Pictures;
    case UserFolder::Public: return FOLDERID_Public;
    case UserFolder::Videos: return FOLDERID_Videos;
    case UserFolder::Desktop: return FOLDERID_Desktop;
    case UserFolder::Profile: return FOLDERID_Profile;
    case UserFolder::Templates: return FOLDERID_Templates;
  }
  // A value that matches no case above falls back to the profile folder.
  return FOLDERID_Profile;
}

std::optional<std::string> module_directory() {
  const auto file = win32::module_file_name();
  if (!file) return std::nullopt;
  auto dir = support::paths::dirname(win32::narrow(*file), support::paths::Style::Windows);
  // An empty parent counts as unknown, so a value held here is a non-empty path.
  if (!dir || dir->empty()) return std::nullopt;
  return *dir;
}

// Taken once, when the program is loaded: a later change of the working directory or a
// replaced executable does not move it.
const std::optional<std::string> g_executable_directory = module_directory();

}  // namespace

std::optional<std::string> user_folder(UserFolder folder) {
  wchar_t* path = nullptr;
  const HRESULT hr = SHGetKnownFolderPath(folder_id(folder), 0, nullptr, &path);
  std::optional<std::string> out;
  // The shell allocates the string and the caller must free it, so the converted copy is made
  // before CoTaskMemFree.
  if (SUCCEEDED(hr) && path) out = win32::narrow(path);
  if (path) CoTaskMemFree(path);
  return out;
}

std::optional<std::string> temp_directory() {
  // GetTempPath2W exists from Windows 11 and Server 2022 on; older systems have only the first.
  using TempPathFn = DWORD(WINAPI*)(DWORD, LPWSTR);
  // Resolved on the first call and kept for the life of the process.
  static const TempPathFn get_temp_path = [] {
    if (HMODULE kernel = GetModuleHandleW(L"kernel32.dll"))
      if (auto fn = reinterpret_cast<TempPathFn>(reinterpret_cast<void*>(GetProcAddress(kernel, "GetTempPath2W")))) return fn;
    return &GetTempPathW;
  }();
  wchar_t buffer[MAX_PATH + 1];
  const DWORD n = get_temp_path(MAX_PATH + 1, buffer);
  // On success the count leaves out the terminator, so it is at most MAX_PATH. A buffer that is
  // too small yields the required size instead, and the buffer then holds no usable path.
  if (n == 0 || n > MAX_PATH) return std::nullopt;
  return win32::narrow(std::wstring_view(buffer, n));
}

Result<std::string> current_directory() {
  // With no buffer the call returns the size including the terminator, while the second call
  // returns the length without it. For C:\work that is 8, then 7, and the resize to 7 drops the
  // spare character.
  const DWORD needed = GetCurrentDirectoryW(0, nullptr);
  if (needed == 0) return make_error(win32::system_error_text(GetLastError()));
  std::wstring buffer(needed, L'\0');
  const DWORD n = GetCurrentDirectoryW(needed, buffer.data());
  if (n == 0 || n >= needed) return make_error(win32::system_error_text(GetLastError()));
  buffer.resize(n);
  return win32::narrow(buffer);
}

std::optional<std::string> executable_directory() { return g_executable_directory; }

}  // namespace harbor::platform
