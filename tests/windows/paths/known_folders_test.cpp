// The folders of the directory codes on Win32 under Wine, checked against the system's
// older shell-folder interface and environment, and the path rules on the real folders.
#include <shlobj.h>
#include <windows.h>

#include <gtest/gtest.h>

#include "harbor/platform/paths.h"
#include "harbor/platform/win32/wide.h"
#include "harbor/support/path_rules.h"

namespace harbor::platform {
namespace {

namespace paths = support::paths;

// Compares the folder functions with answers obtained separately from the shell, the environment
// and plain Win32 calls, so no path is tied to one machine. The expected side is converted to
// narrow text before comparing, and the path rules are then tried on the same real folders in
// Windows style.
std::string shell_folder(int csidl) {
  wchar_t buffer[MAX_PATH] = {};
  EXPECT_EQ(SHGetFolderPathW(nullptr, csidl, nullptr, SHGFP_TYPE_CURRENT, buffer), S_OK) << csidl;
  return win32::narrow(buffer);
}

TEST(KnownFolders, AnswerWhatTheShellKnows) {
  const std::pair<UserFolder, int> folders[] = {
      {UserFolder::Documents, CSIDL_PERSONAL},       {UserFolder::Music, CSIDL_MYMUSIC},
      {UserFolder::Pictures, CSIDL_MYPICTURES},      {UserFolder::Videos, CSIDL_MYVIDEO},
      {UserFolder::Desktop, CSIDL_DESKTOPDIRECTORY}, {UserFolder::LocalAppData, CSIDL_LOCAL_APPDATA},
      {UserFolder::RoamingAppData, CSIDL_APPDATA},   {UserFolder::Profile, CSIDL_PROFILE},
      {UserFolder::Templates, CSIDL_TEMPLATES},      {UserFolder::Public, CSIDL_COMMON_DOCUMENTS},
  };
  for (const auto& [folder, csidl] : folders) {
    auto path = user_folder(folder);
    ASSERT_TRUE(path) << csidl;
    EXPECT_TRUE(paths::is_absolute(*path, paths::Style::Windows)) << *path;
    // CSIDL has no code for the public folder itself, so its documents folder is looked up and cut
    // back: C:\Users\Public\Documents gives C:\Users\Public.
    if (folder == UserFolder::Public) {
      // The public documents live inside the public folder.
      EXPECT_EQ(paths::dirname(shell_folder(csidl), paths::Style::Windows).value(), *path);
    } else {
      EXPECT_EQ(*path, shell_folder(csidl)) << csidl;
    }
  }
  // Downloads has no CSIDL code to compare with, so only its presence is checked.
  EXPECT_TRUE(user_folder(UserFolder::Downloads).has_value());
  EXPECT_EQ(user_folder(UserFolder::Profile), std::optional<std::string>(std::getenv("USERPROFILE")));
}

TEST(KnownFolders, TempCurrentAndExecutableDirectories) {
  wchar_t temp[MAX_PATH + 1] = {};
  // GetTempPathW ends its answer with a backslash, and temp_directory() has to keep it to be
  // equal.
  GetTempPathW(MAX_PATH + 1, temp);
  EXPECT_EQ(temp_directory(), win32::narrow(temp));
  wchar_t cwd[MAX_PATH] = {};
  GetCurrentDirectoryW(MAX_PATH, cwd);
  EXPECT_EQ(current_directory().value(), win32::narrow(cwd));
  wchar_t exe[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, exe, MAX_PATH);
  // The file name is that of this test executable, so renaming the build target means changing it
  // here.
  EXPECT_EQ(paths::join_onto(*executable_directory(), "windows_paths.exe", paths::Style::Windows), win32::narrow(exe));
  // A verbatim form of a real folder simplifies to that folder.
  const std::string docs = *user_folder(UserFolder::Documents);
  EXPECT_EQ(paths::simplified("\\\\?\\" + docs, paths::Style::Windows), docs);
  EXPECT_EQ(paths::resolve(docs, {"..", "x"}, paths::Style::Windows),
            paths::join_onto(paths::dirname(docs, paths::Style::Windows).value(), "x", paths::Style::Windows));
}

}  // namespace
}  // namespace harbor::platform
