// The web view host's system work: the runtime query and the user-data folder.
#include <windows.h>
#include <shlobj.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "harbor/platform/win32/webview_host.h"

namespace harbor::platform::win32 {
namespace {

// Checks the runtime query, the version floor and the user-data folder against the real registry
// and file system. RegisteredRuntime writes the stable client's key for one block, and the query
// is expected to see the version only within it. The folder tests put the process id into the
// identifier so that they work on a folder of their own.
constexpr wchar_t kStableClient[] = L"Software\\Microsoft\\EdgeUpdate\\Clients\\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}";

// A per-user runtime registration, removed again at the end.
class RegisteredRuntime {
 public:
  // A failed registration is not reported here; it shows up as a missing version in the test.
  explicit RegisteredRuntime(const wchar_t* version) {
    HKEY key = nullptr;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, kStableClient, 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr) == ERROR_SUCCESS) {
      RegSetValueExW(key, L"pv", 0, REG_SZ, reinterpret_cast<const BYTE*>(version),
                     static_cast<DWORD>((wcslen(version) + 1) * sizeof(wchar_t)));
      RegCloseKey(key);
    }
  }
  ~RegisteredRuntime() { RegDeleteKeyW(HKEY_CURRENT_USER, kStableClient); }
};

// Holds only where no runtime is registered beforehand.
TEST(RuntimeQuery, NoRuntimeUnderWine) { EXPECT_FALSE(query_installed_runtime().has_value()); }

TEST(RuntimeQuery, FindsAPerUserRuntimeOfASupportedVersion) {
  {
    RegisteredRuntime runtime(L"120.0.2210.91");
    const auto version = query_installed_runtime();
    ASSERT_TRUE(version.has_value());
    EXPECT_EQ(*version, "120.0.2210.91");
  }
  {
    // The third number, 615 against 616, already decides; the 99 after it cannot make up for that.
    RegisteredRuntime too_old(L"86.0.615.99");
    EXPECT_FALSE(query_installed_runtime().has_value());
  }
  {
    RegisteredRuntime uninstalled(L"0.0.0.0");
    EXPECT_FALSE(query_installed_runtime().has_value());
  }
  EXPECT_FALSE(query_installed_runtime().has_value());
}

TEST(RuntimeQuery, VersionFloor) {
  for (const auto& [text, ok] : {std::pair{"86.0.616.0", true}, std::pair{"86.0.616.1", true}, std::pair{"86.1.0.0", true},
                                 std::pair{"100.0.0.0", true}, std::pair{"86.0.615.999", false}, std::pair{"85.9.999.0", false},
                                 std::pair{"9.0.0.0", false}, std::pair{"120.0.2210", false}, std::pair{"120.0.x.1", false},
                                 std::pair{"", false}, std::pair{"120.0.99999999999999999999999.0", false}}) {
    EXPECT_EQ(is_supported_runtime_version(text), ok) << text;
  }
}

TEST(UserDataFolder, LocalAppDataJoinedWithTheIdentifierAndCreated) {
  wchar_t* known = nullptr;
  ASSERT_EQ(SHGetKnownFolderPath(FOLDERID_LocalAppData, 0, nullptr, &known), S_OK);
  const std::filesystem::path base = known;
  // The path has copied the text by now, and the buffer is the caller's to free.
  CoTaskMemFree(known);
  const std::string identifier = "com.harbor.test-" + std::to_string(GetCurrentProcessId());
  const std::filesystem::path expected = base / identifier;
  std::error_code ignored;
  // Clears what an earlier run may have left, so the folder found below must come from the call.
  std::filesystem::remove_all(expected, ignored);

  auto folder = resolve_user_data_folder(identifier);
  ASSERT_TRUE(folder.ok()) << folder.error().message;
  EXPECT_EQ(*folder, expected);
  EXPECT_TRUE(std::filesystem::is_directory(expected));
  // A second run finds it and keeps what is inside.
  std::filesystem::create_directory(expected / "EBWebView");
  auto again = resolve_user_data_folder(identifier);
  ASSERT_TRUE(again.ok());
  EXPECT_TRUE(std::filesystem::is_directory(expected / "EBWebView"));
  std::filesystem::remove_all(expected, ignored);
}

TEST(UserDataFolder, FolderThatCannotBeCreatedIsAnError) {
  wchar_t* known = nullptr;
  ASSERT_EQ(SHGetKnownFolderPath(FOLDERID_LocalAppData, 0, nullptr, &known), S_OK);
  const std::filesystem::path base = known;
  CoTaskMemFree(known);
  // A file where the folder would go.
  const std::string identifier = "com.harbor.blocked-" + std::to_string(GetCurrentProcessId());
  { FILE* f = _wfopen((base / identifier).c_str(), L"w"); ASSERT_NE(f, nullptr); fclose(f); }
  // A plain file already has the folder's name, so creating the folder must fail, and the failure
  // comes back as an error result.
  auto folder = resolve_user_data_folder(identifier);
  EXPECT_FALSE(folder.ok());
  std::error_code ignored;
  std::filesystem::remove(base / identifier, ignored);
}

}  // namespace
}  // namespace harbor::platform::win32
