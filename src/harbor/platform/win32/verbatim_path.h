// The verbatim prefix "\\?\" of Windows paths.
#pragma once

#include <windows.h>

#include <cwctype>
#include <string>
#include <string_view>

namespace harbor::platform::win32 {

inline bool is_verbatim(std::wstring_view path) { return path.starts_with(L"\\\\?\\"); }

/// "\\?\C:\..." without its prefix when the rest is a plain drive path that the ordinary
/// rules read the same way: short enough, no "/" and no "." or ".." component.
inline std::wstring drop_verbatim_prefix(std::wstring path) {
  if (!is_verbatim(path) || path.size() < 7) return path;
  std::wstring rest = path.substr(4);
  const bool drive = std::iswalpha(rest[0]) && rest[1] == L':' && rest[2] == L'\\';
  const bool plain = rest.size() < MAX_PATH && rest.find(L'/') == std::wstring::npos &&
                     rest.find(L"\\.\\") == std::wstring::npos && rest.find(L"\\..\\") == std::wstring::npos &&
                     !rest.ends_with(L"\\.") && !rest.ends_with(L"\\..");
  return drive && plain ? rest : path;
}

}  // namespace harbor::platform::win32
