// Opening through the shell (ShellExecuteExW) and showing items selected in Explorer
// (SHOpenFolderAndSelectItems).
#include <windows.h>

#include <shlobj.h>
#include <shellapi.h>

#include "harbor/platform/shell.h"
#include "harbor/platform/win32/verbatim_path.h"
#include "harbor/platform/win32/wide.h"
#include "harbor/support/windows_command_line.h"

namespace harbor::platform {

namespace {

using win32::narrow;
using win32::drop_verbatim_prefix;
using win32::is_verbatim;
using win32::system_error_text;
using win32::widen;

// Size 112, mask 0, no window, show command SW_SHOWNORMAL, every other member zero.
Result<void> shell_execute(const wchar_t* verb, const wchar_t* file_class, const std::wstring& file,
                           const std::wstring* parameters = nullptr) {
  SHELLEXECUTEINFOW info{};
  info.cbSize = sizeof(info);
  // This is the 64-bit layout, so a 32-bit build stops here at compile time.
  static_assert(sizeof(SHELLEXECUTEINFOW) == 112);
  info.lpVerb = verb;
  info.lpFile = file.c_str();
  info.lpParameters = parameters ? parameters->c_str() : nullptr;
  info.nShow = SW_SHOWNORMAL;
  info.lpClass = file_class;
  if (ShellExecuteExW(&info) != TRUE) return make_error(system_error_text(GetLastError()));
  return {};
}

Result<std::wstring> full_path(const std::wstring& path) {
  if (path.empty()) return make_error("cannot make an empty path absolute");
  // A verbatim path is already absolute and is returned untouched.
  if (is_verbatim(path)) return path;
  const DWORD n = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
  if (n == 0) return make_error(system_error_text(GetLastError()));
  std::wstring out(n, L'\0');
  const DWORD written = GetFullPathNameW(path.c_str(), n, out.data(), nullptr);
  // The sizing call counts the terminator and this one does not, so a complete result is always
  // shorter than n.
  if (written == 0 || written >= n) return make_error(system_error_text(GetLastError()));
  out.resize(written);
  return out;
}

// A folder, not a reparse point that stands for another name (symbolic link, junction).
bool is_plain_directory(const std::wstring& path, bool& readable) {
  WIN32_FILE_ATTRIBUTE_DATA data{};
  // Set before the first return, so the caller can tell an unreadable path from one that is not a
  // plain folder.
  readable = GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data) != 0;
  if (!readable || !(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) return false;
  if (!(data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) return true;
  // The attributes only say that a reparse point exists; its tag comes from the find data. A
  // folder whose tag does not stand for another name still counts as plain, as does one whose tag
  // cannot be looked up.
  WIN32_FIND_DATAW find{};
  HANDLE h = FindFirstFileW(path.c_str(), &find);
  if (h == INVALID_HANDLE_VALUE) return true;
  FindClose(h);
  return !IsReparseTagNameSurrogate(find.dwReserved0);
}

// Owns its id lists and frees them on every way out of the scope, including early error returns.
// It must not be copied, since both copies would free the same lists.
struct ItemList {
  std::vector<PIDLIST_ABSOLUTE> items;
  ~ItemList() {
    for (auto* item : items) ILFree(item);
  }
};

}  // namespace

Result<void> open_target(const std::string& target, const std::optional<std::string>& program) {
  const std::wstring wide = widen(target);
  // The name "inAppBrowser" is handled as if no program were given, so the target goes on to the
  // default handling below.
  if (program && *program != "inAppBrowser") {
    const std::wstring parameters = widen(support::quote_windows_argument(target));
    return shell_execute(nullptr, nullptr, widen(*program), &parameters);
  }
  bool readable = false;
  if (is_plain_directory(wide, readable)) {
    auto absolute = full_path(wide);
    if (absolute) {
      const std::wstring folder = drop_verbatim_prefix(*absolute);
      // The shell call below needs COM initialized on the calling thread.
      CoInitialize(nullptr);
      if (PIDLIST_ABSOLUTE item = ILCreateFromPathW(folder.c_str())) {
        // One id list serves as both the folder and its single selected item, so it is freed once,
        // after the call.
        PCUITEMID_CHILD selected = item;
        const HRESULT hr = SHOpenFolderAndSelectItems(item, 1, &selected, 0);
        ILFree(item);
        if (SUCCEEDED(hr)) return {};
      }
    }
    // Reached when the path cannot be made absolute, yields no id list, or is refused by the shell
    // call. It passes the target as it was given, not the absolute form.
    return shell_execute(L"explore", L"folder", wide);
  }
  // Files, URLs and paths whose attributes cannot be read all end here, where the null verb asks
  // for the default action.
  return shell_execute(nullptr, nullptr, wide);
}

Result<std::string> absolute_shell_path(const std::string& path) {
  // The prefix goes first, because full_path would return a path that is still verbatim without
  // normalizing it.
  auto absolute = full_path(drop_verbatim_prefix(widen(path)));
  if (!absolute) return absolute.take_error();
  return narrow(*absolute);
}

// COM is initialized per thread, so this belongs on the thread that will call
// show_items_in_folder, which does not do it itself.
void prepare_shell_thread() { CoInitialize(nullptr); }

Result<void> show_items_in_folder(const std::string& folder, const std::vector<std::string>& items,
                                  bool first_is_directory) {
  ItemList list;
  const std::wstring wide_folder = widen(folder);
  PIDLIST_ABSOLUTE folder_item = ILCreateFromPathW(wide_folder.c_str());
  if (!folder_item) return make_error("Failed to convert path '" + folder + "' to ITEMIDLIST");
  // From here the list owns the folder's id list, so the error returns in the loop below need no
  // cleanup.
  list.items.push_back(folder_item);
  std::vector<PCUITEMID_CHILD> selected;
  for (const auto& item : items) {
    PIDLIST_ABSOLUTE id = ILCreateFromPathW(widen(item).c_str());
    // One item that cannot be converted fails the whole call before any window opens.
    if (!id) return make_error("Failed to convert path '" + item + "' to ITEMIDLIST");
    list.items.push_back(id);
    // This vector only borrows the pointers; the list keeps them alive until after the shell call.
    // If there are no items the count is 0, and the shell opens the folder's parent with the
    // folder itself selected.
    selected.push_back(reinterpret_cast<PCUITEMID_CHILD>(id));
  }
  const HRESULT hr =
      SHOpenFolderAndSelectItems(folder_item, static_cast<UINT>(selected.size()), selected.data(), 0);
  // Only a missing file falls back to opening the folder; other refusals skip the group.
  if (hr == HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND)) {
    if (first_is_directory) return shell_execute(L"explore", L"folder", wide_folder);
    return shell_execute(nullptr, nullptr, wide_folder);
  }
  return {};
}

}  // namespace harbor::platform
