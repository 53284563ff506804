/*
 * Starts an installer through the Windows shell and turns the shell's numeric result into readable
 * text, which becomes the returned error.
 */
#include <windows.h>
#include <shellapi.h>

#include "harbor/platform/update_host.h"
#include "harbor/platform/win32/wide.h"

namespace harbor::platform {

std::optional<std::filesystem::path> running_executable_path() {
  auto file = win32::module_file_name();
  if (!file) return std::nullopt;
  return std::filesystem::path(std::move(*file));
}

std::string shell_execute_failure_text(long long result) {
  switch (result) {
    case 0: return "the system is out of memory or resources";
    // These values coincide with ordinary system error numbers, so the system's own wording is
    // used.
    case 2: case 3: case 5: case 8: case 11: return win32::system_error_text(static_cast<DWORD>(result));
    case 26: return "a sharing violation occurred";
    case 27: case 31: return "no application is associated with the installer";
    case 28: case 29: case 30: return "the DDE transaction failed";
    case 32: return "the specified DLL was not found";
    default: return "ShellExecuteW failed with code " + std::to_string(result);
  }
}

Result<void> shell_start_installer(const std::string& program, const std::string& parameters) {
  const std::wstring file = win32::widen(program);
  const std::wstring params = win32::widen(parameters);
  HINSTANCE result = ShellExecuteW(nullptr, L"open", file.c_str(), params.c_str(), nullptr, SW_SHOW);
  const auto code = reinterpret_cast<INT_PTR>(result);
  // The returned HINSTANCE is really a status number: 33 and up mean the launch was accepted,
  // while 32 or less is a failure, so 32 itself yields the DLL text.
  if (code > 32) return {};
  return make_error(shell_execute_failure_text(code));
}

}  // namespace harbor::platform
