// The system's default handlers: opening a URL or path, and showing items in their folder.
// Implemented per system (os/shell_linux.cpp: GIO and the file manager's D-Bus
// interface; os/shell_win32.cpp: ShellExecuteExW and SHOpenFolderAndSelectItems).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "harbor/support/result.h"

namespace harbor::platform {

/// Opens a URL or a path. With a program, the program is started with the target as its
/// one argument; without one the target goes to its default handler, a folder to the
/// file manager. Any thread.
Result<void> open_target(const std::string& target, const std::optional<std::string>& program);

/// The path made absolute for the shell: a droppable verbatim prefix removed (Windows),
/// then joined to the working directory. "cannot make an empty path absolute" for "".
Result<std::string> absolute_shell_path(const std::string& path);

/// Prepares the calling thread for folder-selection calls (COM on Windows).
void prepare_shell_thread();

/// Shows `items` (absolute paths, all inside `folder`) selected in the file manager.
/// When the file manager cannot be asked, the folder is opened instead (as a folder when
/// `first_is_directory`); only that fallback's failure is an error.
Result<void> show_items_in_folder(const std::string& folder, const std::vector<std::string>& items,
                                  bool first_is_directory);

}  // namespace harbor::platform
