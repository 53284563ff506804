// "register", "is_registered" and "unregister" through the bridge against Wine's registry,
// read back with RegGetValueW.
#include <windows.h>

#include <gtest/gtest.h>

#include "harbor/platform/url_scheme.h"
#include "unit/plugins/plugin_harness.h"

namespace plugin_test {
namespace {

// Drives the deep-link commands through the plugin harness and checks their effect in the current
// user's registry. The fixture deletes the scheme's key before and after a test, opens the window,
// registers the plugins and grants the commands, so a test only calls command() and reads back
// with read_value. The round-trip test is one long sequence in which a step relies on the registry
// state left by the step before it.
std::optional<std::wstring> read_value(const std::wstring& key, const wchar_t* name = nullptr) {
  wchar_t buffer[2048];
  DWORD size = sizeof buffer;
  // RRF_RT_REG_SZ makes a value of another type fail too, so nullopt stands for a missing key, a
  // missing value or a wrong type. A null name reads the key's default value.
  if (RegGetValueW(HKEY_CURRENT_USER, key.c_str(), name, RRF_RT_REG_SZ, nullptr, buffer, &size) != ERROR_SUCCESS)
    return std::nullopt;
  return std::wstring(buffer);
}

// Widens byte by byte, which is right for ASCII only, so the executable path compared below has to
// be ASCII.
std::wstring wide(const std::string& text) { return std::wstring(text.begin(), text.end()); }

class RegistryRegistration : public ::testing::Test {
 protected:
  void SetUp() override {
    // Clears what an aborted run may have left; the round trip starts by expecting "not
    // registered".
    RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\Classes\\qvtest");
    h.open_window();
    h.register_plugins();
    for (const char* key : {"plugin:deep-link|register", "plugin:deep-link|unregister", "plugin:deep-link|is_registered"})
      h.gate->granted.insert(key);
  }
  void TearDown() override { RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\Classes\\qvtest"); }
  Outcome command(const char* name, const char* scheme = "qvtest") {
    return h.call_and_wait(std::string("plugin:deep-link|") + name, {{"protocol", scheme}});
  }
  PluginHarness h;
};

TEST_F(RegistryRegistration, RoundTripWritesTheFourValues) {
  EXPECT_EQ(command("is_registered"), (Outcome{"ok", false}));
  EXPECT_EQ(command("unregister"), (Outcome{"ok", nullptr}));  // never registered: no error
  ASSERT_EQ(command("register"), (Outcome{"ok", nullptr}));

  auto exe = harbor::platform::plain_executable_path();
  ASSERT_TRUE(exe);
  ASSERT_FALSE(exe->starts_with("\\\\?\\"));
  const std::wstring key = L"Software\\Classes\\qvtest";
  EXPECT_EQ(read_value(key), L"URL:com.quorvane.app protocol");
  // The value exists and is empty; a missing one would read as nullopt and not equal L"".
  EXPECT_EQ(read_value(key, L"URL Protocol"), L"");
  EXPECT_EQ(read_value(key + L"\\DefaultIcon"), wide(*exe) + L",0");
  EXPECT_EQ(read_value(key + L"\\shell\\open\\command"), L"\"" + wide(*exe) + L"\" \"%1\"");
  EXPECT_EQ(command("is_registered"), (Outcome{"ok", true}));

  // Another executable's command line: not registered for this one.
  HKEY command_key = nullptr;
  ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, (key + L"\\shell\\open\\command").c_str(), 0, KEY_SET_VALUE, &command_key),
            ERROR_SUCCESS);
  const std::wstring moved = L"\"C:\\old\\quorvane.exe\" \"%1\"";
  // The size is in bytes and counts the terminating null, as REG_SZ data requires.
  RegSetValueExW(command_key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(moved.c_str()),
                 static_cast<DWORD>((moved.size() + 1) * sizeof(wchar_t)));
  EXPECT_EQ(command("is_registered"), (Outcome{"ok", false}));
  // A value of another type is an error, not "false".
  const DWORD number = 7;
  RegSetValueExW(command_key, nullptr, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&number), sizeof number);
  RegCloseKey(command_key);
  auto typed = command("is_registered");
  EXPECT_EQ(typed.first, "error") << typed.second;

  // Registering again has to replace the REG_DWORD left above with a proper string.
  ASSERT_EQ(command("register"), (Outcome{"ok", nullptr}));
  EXPECT_EQ(command("is_registered"), (Outcome{"ok", true}));
  ASSERT_EQ(command("unregister"), (Outcome{"ok", nullptr}));
  EXPECT_EQ(command("is_registered"), (Outcome{"ok", false}));
  HKEY gone = nullptr;
  EXPECT_NE(RegOpenKeyExW(HKEY_CURRENT_USER, key.c_str(), 0, KEY_READ, &gone), ERROR_SUCCESS);
}

TEST_F(RegistryRegistration, ANameThatIsNoSchemeWritesNothing) {
  // The backslash would turn the name into a path to a subkey. Creating that would also create the
  // qvtest key, which is why the check below looks for the parent.
  EXPECT_EQ(command("register", "qvtest\\shell").first, "error");
  EXPECT_EQ(command("register", "").first, "error");
  HKEY key = nullptr;
  EXPECT_NE(RegOpenKeyExW(HKEY_CURRENT_USER, L"Software\\Classes\\qvtest", 0, KEY_READ, &key), ERROR_SUCCESS);
}

}  // namespace
}  // namespace plugin_test
