// URL scheme records under the current user's registry classes.
#include "harbor/platform/url_scheme.h"

#include <windows.h>

#include <shellapi.h>

#include "harbor/platform/win32/verbatim_path.h"
#include "harbor/platform/win32/wide.h"
#include "harbor/support/utf.h"

namespace harbor::platform {

namespace {

using win32::drop_verbatim_prefix;
using win32::system_error_text;

// Wide text to UTF-8 with U+FFFD for unpaired surrogates.
std::string to_utf8(std::wstring_view text) {
  // The cast relies on wchar_t being 16 bits wide on Windows, so each unit is already a UTF-16
  // unit.
  return support::utf16_to_utf8(std::u16string_view(reinterpret_cast<const char16_t*>(text.data()), text.size()));
}

std::wstring to_wide(std::string_view text) {
  std::u16string wide = support::utf8_to_utf16(text);
  return std::wstring(wide.begin(), wide.end());
}

// Registry functions return their error code directly, so the text is built from status and not
// from GetLastError.
Error registry_error(LSTATUS status) { return make_error(system_error_text(static_cast<DWORD>(status))); }

std::wstring key_path(const std::string& scheme) { return L"Software\\Classes\\" + to_wide(scheme); }

// The quotes keep a path with spaces in one piece, and the shell puts the URL in place of %1:
// C:\My App\a.exe gives "C:\My App\a.exe" "%1".
Result<std::wstring> command_line() {
  auto exe = plain_executable_path();
  if (!exe) return exe.take_error();
  return L"\"" + to_wide(*exe) + L"\" \"%1\"";
}

// With name left null the key's default value is written. The key is opened when it exists and
// otherwise created along with missing parents.
Result<void> set_default_value(HKEY root, const std::wstring& path, const std::wstring& value,
                               const wchar_t* name = nullptr) {
  HKEY key = nullptr;
  LSTATUS status = RegCreateKeyExW(root, path.c_str(), 0, nullptr, 0, KEY_READ | KEY_WRITE, nullptr, &key, nullptr);
  if (status != ERROR_SUCCESS) return registry_error(status);
  // The size is in bytes and includes the terminating null: "ab" is stored as 3 units, 6 bytes.
  status = RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                          static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
  RegCloseKey(key);
  if (status != ERROR_SUCCESS) return registry_error(status);
  return {};
}

}  // namespace

Result<std::string> plain_executable_path() {
  auto file = win32::module_file_name();
  if (!file) return make_error(system_error_text(GetLastError()));
  return to_utf8(drop_verbatim_prefix(std::move(*file)));
}

Result<void> register_url_scheme(const std::string& scheme, const std::string& identifier) {
  const std::wstring path = key_path(scheme);
  // Both the path and the command are worked out before the first write, so failing to find the
  // executable leaves the registry unchanged.
  auto exe = plain_executable_path();
  if (!exe) return exe.take_error();
  auto command = command_line();
  if (!command) return command.take_error();
  // In this order; the first failure ends it and what was written stays.
  if (auto r = set_default_value(HKEY_CURRENT_USER, path, L"URL:" + to_wide(identifier) + L" protocol"); !r) return r;
  // The presence of this named value, though empty, is what marks the key as a URL scheme for
  // Windows.
  if (auto r = set_default_value(HKEY_CURRENT_USER, path, L"", L"URL Protocol"); !r) return r;
  if (auto r = set_default_value(HKEY_CURRENT_USER, path + L"\\DefaultIcon", to_wide(*exe) + L",0"); !r) return r;
  // Written last, and the value is_url_scheme_registered compares.
  return set_default_value(HKEY_CURRENT_USER, path + L"\\shell\\open\\command", *command);
}

Result<void> unregister_url_scheme(const std::string& scheme, const std::string&) {
  const std::wstring path = key_path(scheme);
  // The machine-wide entry first: when it cannot go, the user's entry stays as it is.
  for (HKEY root : {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER}) {
    HKEY key = nullptr;
    // A key that cannot be opened is skipped, so unregistering a scheme that is in neither root
    // succeeds.
    if (RegOpenKeyExW(root, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) continue;
    RegCloseKey(key);
    // Deletes the key with its subkeys, such as DefaultIcon and shell, which a plain key deletion
    // would refuse to do.
    LSTATUS status = RegDeleteTreeW(root, path.c_str());
    if (status != ERROR_SUCCESS) return registry_error(status);
  }
  return {};
}

Result<bool> is_url_scheme_registered(const std::string& scheme, const std::string&) {
  const std::wstring path = to_wide(scheme) + L"\\shell\\open\\command";
  // HKEY_CLASSES_ROOT is the user's classes over the machine's; the user's key is read
  // first by hand, as the merged view would, because Wine's root holds only the machine's.
  HKEY key = nullptr;
  // The second open runs only when the first fails; when both fail the answer is false, not an
  // error.
  if (RegOpenKeyExW(HKEY_CURRENT_USER, (L"Software\\Classes\\" + path).c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS &&
      RegOpenKeyExW(HKEY_CLASSES_ROOT, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
    return false;
  DWORD type = 0;
  DWORD size = 0;
  // The first query asks only for type and byte size. A key without a default value fails here and
  // is reported as an error.
  LSTATUS status = RegQueryValueExW(key, nullptr, nullptr, &type, nullptr, &size);
  std::wstring value;
  if (status == ERROR_SUCCESS && type != REG_SZ && type != REG_EXPAND_SZ) status = ERROR_INVALID_DATA;
  if (status == ERROR_SUCCESS) {
    // Stored strings need not end in a null, so one spare unit is added: 10 bytes give 6 units,
    // and after reading 10 bytes the text shrinks to 5.
    value.resize(size / sizeof(wchar_t) + 1);
    DWORD bytes = static_cast<DWORD>(value.size() * sizeof(wchar_t));
    status = RegQueryValueExW(key, nullptr, nullptr, &type, reinterpret_cast<BYTE*>(value.data()), &bytes);
    value.resize(bytes / sizeof(wchar_t));
  }
  RegCloseKey(key);
  if (status != ERROR_SUCCESS) return registry_error(status);
  while (!value.empty() && value.back() == L'\0') value.pop_back();
  // Unpaired surrogates are not text.
  for (std::size_t i = 0; i < value.size(); ++i) {
    // A high unit followed by a low one is a valid pair and both are passed over: D83D DE00 is
    // accepted, D83D alone ends with an error.
    const wchar_t c = value[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < value.size() && value[i + 1] >= 0xDC00 && value[i + 1] <= 0xDFFF) ++i;
    else if (c >= 0xD800 && c <= 0xDFFF) return registry_error(ERROR_NO_UNICODE_TRANSLATION);
  }
  auto command = command_line();
  if (!command) return command.take_error();
  // An exact, case-sensitive match with the command this executable would register now.
  return value == *command;
}

}  // namespace harbor::platform
