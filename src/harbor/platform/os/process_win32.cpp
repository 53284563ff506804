// The process's own executable and arguments, and the start of a detached one.
#include <windows.h>
#include <shellapi.h>

#include <filesystem>

#include "harbor/platform/os.h"
#include "harbor/platform/win32/wide.h"
#include "harbor/support/utf.h"

namespace harbor::platform {
namespace {

// The length counts UTF-16 units, not characters, since wchar_t is 16 bits wide on Windows.
std::string to_utf8(const wchar_t* text, std::size_t length) {
  return support::utf16_to_utf8(std::u16string_view(reinterpret_cast<const char16_t*>(text), length));
}

std::optional<std::string> read_executable_path() {
  const auto file = win32::module_file_name();
  if (!file) return std::nullopt;
  const std::wstring& buffer = *file;
  std::error_code error;
  const std::filesystem::path absolute = std::filesystem::absolute(buffer, error);
  // If the path cannot be made absolute, the module name is used as it was read. The reference
  // binds to either string without a copy.
  const std::wstring& wide = error ? buffer : absolute.native();
  return to_utf8(wide.data(), wide.size());
}

// Read during static initialization, so a later change of the working directory does not alter it.
const std::optional<std::string> g_starting_executable = read_executable_path();

// One argument as the C runtime's splitting reads it back: quoted when needed, with
// backslashes doubled only before a quote.
void append_quoted(std::wstring& line, const std::wstring& arg) {
  // An empty argument must take the quoted path: written bare, it would vanish from the command
  // line.
  if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
    line += arg;
    return;
  }
  line += L'"';
  std::size_t backslashes = 0;
  for (wchar_t c : arg) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    // Before a quote, n backslashes become 2n + 1: the argument a\"b has one and is written with
    // three, which reads back as one backslash and a literal quote. Before other characters
    // backslashes are literal and keep their number.
    line.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
    backslashes = 0;
    line += c;
  }
  line.append(backslashes * 2, L'\\');
  line += L'"';
}

}  // namespace

const std::optional<std::string>& starting_executable_path() { return g_starting_executable; }

std::vector<std::string> process_arguments() {
  int count = 0;
  // The pointers and their strings share one allocation, so they are converted first and released
  // by a single LocalFree.
  wchar_t** list = CommandLineToArgvW(GetCommandLineW(), &count);
  std::vector<std::string> args;
  if (!list) return args;
  for (int i = 0; i < count; ++i) args.push_back(to_utf8(list[i], wcslen(list[i])));
  LocalFree(list);
  return args;
}

Result<void> start_detached_process(const std::string& path, const std::vector<std::string>& args) {
  const std::wstring program = win32::widen(path);
  std::wstring line;
  append_quoted(line, program);
  for (const auto& arg : args) {
    line += L' ';
    append_quoted(line, win32::widen(arg));
  }
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  // CreateProcessW may write into the command line, hence the mutable buffer. The program is
  // passed separately to name the file to run, and its quoted copy in the line serves as the
  // child's first argument.
  if (!CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process)) {
    const DWORD code = GetLastError();
    return make_error(win32::system_error_text(code) + " (os error " + std::to_string(code) + ")");
  }
  // Closing the handles does not end the new process; it only gives up this process's references
  // to it.
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return {};
}

}  // namespace harbor::platform
