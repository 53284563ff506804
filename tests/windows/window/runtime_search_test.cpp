// The runtime search against Wine's registry and this process's environment: every
// channel in every place, the installed packages, the environment variables and the
// policies, and which of them wins.
#include <windows.h>
#include <shobjidl.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "harbor/platform/win32/runtime_search.h"

namespace harbor::platform::win32 {
namespace {

// Writes real registry keys and environment variables, asks for a runtime, and compares the
// version string that comes back. Each setting is an object, TestKey or ScopedVariable, whose
// scope bounds its effect, so the nested blocks in the tests decide what is set at each check.
// found() is the path most checks take: it resolves the settings, then searches with them.
// Versions are chosen to tell the sources apart, so the one returned shows which source won. The
// registry is shared with the user and the machine, so the tests need write access to both roots
// and no runtime installed beforehand.
const std::wstring kMachineClients32 = L"SOFTWARE\\WOW6432Node\\Microsoft\\EdgeUpdate\\Clients\\";
// The two machine paths differ because 64-bit Windows keeps what 32-bit programs write under
// SOFTWARE in WOW6432Node. All three prefixes end in a backslash, so a client id is appended
// directly.
const std::wstring kMachineClients = L"SOFTWARE\\Microsoft\\EdgeUpdate\\Clients\\";
const std::wstring kUserClients = L"Software\\Microsoft\\EdgeUpdate\\Clients\\";
// By channel: stable (the WebView2 runtime), beta, dev, canary, internal.
const std::wstring kClients[] = {L"{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}", L"{2CD8A007-E189-409D-A2C8-9AF4EF3C72AA}",
                                 L"{0D50BFEC-CD6A-4F9A-964C-C7416E3ACB10}", L"{65C35B14-6C1D-4122-AC46-7148CC9D6497}",
                                 L"{BE59E8FD-089A-411B-A3B0-051D9E417818}"};
// Takes the place of kClients[0] when the Edge view variable is on.
const std::wstring kBrowserStableClient = L"{56EB18F8-B008-4CBD-B6D2-8C97FE7E9062}";
// Same order as kClients, so one channel index serves both arrays.
const std::wstring kPackages[] = {L"Microsoft.WebView2Runtime", L"Microsoft.MicrosoftEdge.Beta",
                                  L"Microsoft.MicrosoftEdge.Dev", L"Microsoft.MicrosoftEdge.Canary",
                                  L"Microsoft.MicrosoftEdge.Internal"};

// A key of the test's own, with values; the whole key goes at the end.
class TestKey {
 public:
  // Creates missing parent keys too. The handle is closed at once because the setters below write
  // by root and path. A failed creation marks the test as failed but lets it go on.
  TestKey(HKEY root, std::wstring path) : m_root(root), m_path(std::move(path)) {
    HKEY key = nullptr;
    EXPECT_EQ(RegCreateKeyExW(m_root, m_path.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr), ERROR_SUCCESS);
    if (key) RegCloseKey(key);
  }
  TestKey(HKEY root, std::wstring path, const wchar_t* name, const std::wstring& value) : TestKey(root, std::move(path)) {
    text(name, value);
  }
  // A copy would delete the key while the other object still stood for it. With copying deleted
  // there is no move either: the helpers below can return a TestKey only because the returned
  // temporary is built directly in the caller's variable, and an optional needs std::in_place.
  TestKey(const TestKey&) = delete;
  TestKey& operator=(const TestKey&) = delete;
  // Removes the content first and then the key itself; parents created along the way stay. Two
  // live objects with the same path must be avoided, since the first to go takes the key from the
  // other.
  ~TestKey() {
    RegDeleteTreeW(m_root, m_path.c_str());
    RegDeleteKeyW(m_root, m_path.c_str());
  }

  TestKey& text(const wchar_t* name, const std::wstring& value) {
    EXPECT_EQ(RegSetKeyValueW(m_root, m_path.c_str(), name, REG_SZ, value.c_str(),
                              static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t))),
              ERROR_SUCCESS);
    return *this;
  }
  // Stores the text with its %NAME% parts as they are; expanding them is left to the reader of the
  // value.
  TestKey& expandable(const wchar_t* name, const std::wstring& value) {
    EXPECT_EQ(RegSetKeyValueW(m_root, m_path.c_str(), name, REG_EXPAND_SZ, value.c_str(),
                              static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t))),
              ERROR_SUCCESS);
    return *this;
  }
  TestKey& number(const wchar_t* name, DWORD value) {
    EXPECT_EQ(RegSetKeyValueW(m_root, m_path.c_str(), name, REG_DWORD, &value, sizeof value), ERROR_SUCCESS);
    return *this;
  }

 private:
  HKEY m_root;
  std::wstring m_path;
};

// An EdgeUpdate registration of `client` with version `pv`.
TestKey registration(HKEY root, const std::wstring& clients, const std::wstring& client, const std::wstring& pv) {
  return TestKey(root, clients + client, L"pv", pv);
}

// The key gets no values: the name, version and publisher are all in the key's own name, which is
// what the search has to read.
TestKey package(const std::wstring& full_name) {
  return TestKey(HKEY_CURRENT_USER, std::wstring(kPackageRepositoryKey) + L"\\" + full_name);
}

// The name is appended to kPolicyKey without a separator, unlike in package(). The key starts
// empty; the tests add values named after an application id, an executable or "*".
TestKey policy(HKEY root, const wchar_t* name) { return TestKey(root, std::wstring(kPolicyKey) + name); }

// Sets a variable for this process and unsets it at the end of the scope. An earlier value is not
// brought back, so two objects for one name must not overlap. The name is kept as a pointer and
// must outlive the object.
class ScopedVariable {
 public:
  ScopedVariable(const wchar_t* name, const std::wstring& value) : m_name(name) {
    SetEnvironmentVariableW(name, value.c_str());
  }
  ScopedVariable(const ScopedVariable&) = delete;
  ScopedVariable& operator=(const ScopedVariable&) = delete;
  ~ScopedVariable() { SetEnvironmentVariableW(m_name, nullptr); }

 private:
  const wchar_t* m_name;
};

// Resolves the settings anew on each call, so a key or variable changed between two calls takes
// effect in the second.
std::optional<std::string> found() { return find_runtime(resolve_runtime_search()); }

// The file name with its extension and without its folder, the form in which policy values name an
// executable.
std::wstring executable_name() {
  wchar_t path[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, path, MAX_PATH);
  return std::filesystem::path(path).filename().wstring();
}

TEST(RuntimeSearch, DefaultsSearchEveryChannelMostStableFirst) {
  const RuntimeSearch search = resolve_runtime_search();
  EXPECT_FALSE(search.browser_executable_folder.has_value());
  EXPECT_EQ(search.channels, (std::vector{ReleaseChannel::stable, ReleaseChannel::beta, ReleaseChannel::dev,
                                          ReleaseChannel::canary, ReleaseChannel::internal}));
  EXPECT_FALSE(search.use_edge_view);
  EXPECT_FALSE(found().has_value());
}

TEST(RuntimeSearch, EveryChannelInEveryEdgeUpdatePlace) {
  const std::pair<HKEY, std::wstring> places[] = {
      {HKEY_LOCAL_MACHINE, kMachineClients32}, {HKEY_LOCAL_MACHINE, kMachineClients}, {HKEY_CURRENT_USER, kUserClients}};
  for (int channel = 0; channel < 5; ++channel) {
    for (int place = 0; place < 3; ++place) {
      // The version encodes where it was registered: channel 2 in place 1 gives 100.0.2.1. A hit
      // from a wrong key would therefore show a different version. The key goes at the end of each
      // round, so exactly one is registered at a time.
      const std::wstring version = L"100.0." + std::to_wstring(channel) + L"." + std::to_wstring(place);
      TestKey key = registration(places[place].first, places[place].second, kClients[channel], version);
      EXPECT_EQ(found(), std::optional(std::string(version.begin(), version.end())))
          << "channel " << channel << ", place " << place;
    }
  }
  EXPECT_FALSE(found().has_value());
}

TEST(RuntimeSearch, MachineBeforeUserWithinAChannelAndChannelsBeforePlaces) {
  {
    // All three places hold the same channel, and the last number gives the expected rank. The
    // user's entry has the highest version and still comes last, so place decides and not version.
    // Removing the winner each time lets the next one through.
    TestKey user = registration(HKEY_CURRENT_USER, kUserClients, kClients[1], L"110.0.0.3");
    std::optional<TestKey> machine(std::in_place, HKEY_LOCAL_MACHINE, kMachineClients + kClients[1], L"pv", L"110.0.0.2");
    std::optional<TestKey> machine32(std::in_place, HKEY_LOCAL_MACHINE, kMachineClients32 + kClients[1], L"pv",
                                     L"110.0.0.1");
    EXPECT_EQ(found(), "110.0.0.1");
    machine32.reset();
    EXPECT_EQ(found(), "110.0.0.2");
    machine.reset();
    EXPECT_EQ(found(), "110.0.0.3");
    // A per-user stable runtime comes before a machine-wide beta one.
    TestKey machine_beta = registration(HKEY_LOCAL_MACHINE, kMachineClients32, kClients[1], L"110.0.0.1");
    TestKey user_stable = registration(HKEY_CURRENT_USER, kUserClients, kClients[0], L"111.0.0.0");
    EXPECT_EQ(found(), "111.0.0.0");
  }
  {
    // An unsupported or uninstalled entry does not end the search.
    TestKey old = registration(HKEY_LOCAL_MACHINE, kMachineClients32, kClients[0], L"86.0.615.0");
    TestKey gone = registration(HKEY_LOCAL_MACHINE, kMachineClients, kClients[0], L"0.0.0.0");
    TestKey user = registration(HKEY_CURRENT_USER, kUserClients, kClients[0], L"86.0.616.0");
    EXPECT_EQ(found(), "86.0.616.0");
  }
}

TEST(RuntimeSearch, InstalledPackagesAfterTheChannelsEdgeUpdateKeys) {
  for (int channel = 0; channel < 5; ++channel) {
    // A full package name reads name_version_architecture_resource_publisher; the resource part is
    // empty here, hence the double underscore. For channel 2 the version part is 120.0.2.0.
    TestKey key = package(kPackages[channel] + L"_120.0." + std::to_wstring(channel) + L".0_x64__8wekyb3d8bbwe");
    EXPECT_EQ(found(), "120.0." + std::to_string(channel) + ".0") << "channel " << channel;
  }
  {
    // The highest supported version of the channel's packages; other publishers, other
    // names and too old versions do not count.
    TestKey older = package(L"Microsoft.MicrosoftEdge.Dev_120.0.9.0_neutral__8wekyb3d8bbwe");
    TestKey newer = package(L"Microsoft.MicrosoftEdge.Dev_121.0.5.0_x64__8wekyb3d8bbwe");
    TestKey stranger = package(L"Microsoft.MicrosoftEdge.Dev_130.0.0.0_x64__someoneelse00");
    TestKey lookalike = package(L"Microsoft.MicrosoftEdge.Developer_131.0.0.0_x64__8wekyb3d8bbwe");
    TestKey three_parts = package(L"Microsoft.MicrosoftEdge.Dev_140.0.0_x64__8wekyb3d8bbwe");
    EXPECT_EQ(found(), "121.0.5.0");
    // The channel's EdgeUpdate entry comes first.
    {
      // 119 is lower than the package's 121, so the kind of source decides before the version
      // does.
      TestKey user = registration(HKEY_CURRENT_USER, kUserClients, kClients[2], L"119.0.0.0");
      EXPECT_EQ(found(), "119.0.0.0");
    }
    // A more stable channel's package comes before it.
    TestKey stable = package(L"Microsoft.WebView2Runtime_118.0.0.0_x64__8wekyb3d8bbwe");
    EXPECT_EQ(found(), "118.0.0.0");
  }
  {
    TestKey too_old = package(L"Microsoft.WebView2Runtime_85.0.0.0_x64__8wekyb3d8bbwe");
    EXPECT_FALSE(found().has_value());
  }
}

// Stable 120, dev 122, canary 123 and internal 124 registered for the user.
class RuntimeOverrides : public ::testing::Test {
 protected:
  // The test framework builds a new fixture for each test, so these keys are written before each
  // test body and removed after it. Beta is left out on purpose to give the tests a channel with
  // nothing installed.
  TestKey m_stable = registration(HKEY_CURRENT_USER, kUserClients, kClients[0], L"120.0.0.0");
  TestKey m_dev = registration(HKEY_CURRENT_USER, kUserClients, kClients[2], L"122.0.0.0");
  TestKey m_canary = registration(HKEY_CURRENT_USER, kUserClients, kClients[3], L"123.0.0.0");
  TestKey m_internal = registration(HKEY_CURRENT_USER, kUserClients, kClients[4], L"124.0.0.0");
};

TEST_F(RuntimeOverrides, ChannelsAndOrderFromTheEnvironment) {
  // A null setting leaves its variable unset, which differs from an empty or unknown value; a null
  // version means that no runtime is found.
  struct Case {
    const wchar_t* channels;
    const wchar_t* search_kind;
    const wchar_t* preference;
    const char* version;
  };
  const Case cases[] = {
      {nullptr, nullptr, nullptr, "120.0.0.0"},
      {L"2,3", nullptr, nullptr, "122.0.0.0"},
      {L"3", nullptr, nullptr, "123.0.0.0"},
      {L"4", nullptr, nullptr, "124.0.0.0"},
      {L" 2 , 9, x,", nullptr, nullptr, "122.0.0.0"},  // unknown entries are left out
      {L"9", nullptr, nullptr, "120.0.0.0"},           // no known channel: all of them
      {L"1", nullptr, nullptr, nullptr},               // beta only, and none is installed
      {nullptr, L"1", nullptr, "124.0.0.0"},           // least stable first
      {L"0,2", L"1", nullptr, "122.0.0.0"},
      {nullptr, L"0", nullptr, "120.0.0.0"},
      {nullptr, nullptr, L"1", "124.0.0.0"},  // the older form, while the search kind is unset
      {nullptr, L"0", L"1", "120.0.0.0"},
      {nullptr, L"7", L"1", "124.0.0.0"},  // a search kind of no meaning is no search kind
  };
  for (const Case& c : cases) {
    // The optionals set just the variables this case names, and unset them at the end of the round
    // so that nothing carries over into the next case.
    std::optional<ScopedVariable> channels, kind, preference;
    if (c.channels) channels.emplace(kReleaseChannelsVariable, c.channels);
    if (c.search_kind) kind.emplace(kChannelSearchKindVariable, c.search_kind);
    if (c.preference) preference.emplace(kChannelPreferenceVariable, c.preference);
    const auto version = found();
    // Both sides turn "nothing found" into "none", so a missing version compares like any other
    // text.
    EXPECT_EQ(version.value_or("none"), c.version ? c.version : "none")
        << "channels " << (c.channels ? 1 : 0) << " kind " << (c.search_kind ? 1 : 0) << " preference "
        << (c.preference ? 1 : 0) << " case " << (&c - cases);
  }
}

TEST_F(RuntimeOverrides, EdgeViewLooksUpStableUnderTheBrowsersKey) {
  // Limits the search to stable; otherwise the fixture's dev, canary or internal runtime would be
  // found and hide a missed lookup.
  ScopedVariable stable_only(kReleaseChannelsVariable, L"0");
  {
    ScopedVariable edge_view(kUseEdgeViewVariable, L"1");
    EXPECT_TRUE(resolve_runtime_search().use_edge_view);
    EXPECT_FALSE(found().has_value()) << "the runtime's own key counts without the variable only";
    TestKey browser = registration(HKEY_CURRENT_USER, kUserClients, kBrowserStableClient, L"125.0.0.0");
    EXPECT_EQ(found(), "125.0.0.0");
    // The package has the higher version, but the result stays with the browser's EdgeUpdate
    // entry.
    TestKey browser_package = package(L"Microsoft.MicrosoftEdge.Stable_126.0.0.0_x64__8wekyb3d8bbwe");
    EXPECT_EQ(found(), "125.0.0.0");
  }
  {
    // Only the text "1" is shown to turn the view on; "true" leaves it off, and the runtime's own
    // key counts again.
    ScopedVariable not_one(kUseEdgeViewVariable, L"true");
    EXPECT_FALSE(resolve_runtime_search().use_edge_view);
    EXPECT_EQ(found(), "120.0.0.0");
  }
}

TEST_F(RuntimeOverrides, PoliciesByValueNameAndRootAndTheEnvironmentOverThem) {
  {
    TestKey user = policy(HKEY_CURRENT_USER, L"ReleaseChannels");
    user.text(L"*", L"3");
    EXPECT_EQ(found(), "123.0.0.0");
    // Both values now exist in the same key, so the result shows precedence and not just a
    // replaced value.
    user.text(executable_name().c_str(), L"2");  // the executable's name before "*"
    EXPECT_EQ(found(), "122.0.0.0");
    {
      // The machine's key has only "*", yet it beats the user's value for the exact executable:
      // the root is decided before the value name.
      TestKey machine = policy(HKEY_LOCAL_MACHINE, L"ReleaseChannels");
      machine.text(L"*", L"4");  // the machine before the user
      EXPECT_EQ(found(), "124.0.0.0");
    }
    {
      // The machine's key is gone by now, so the variable stands against both user values and wins
      // over them.
      ScopedVariable variable(kReleaseChannelsVariable, L"0");
      EXPECT_EQ(found(), "120.0.0.0");
    }
  }
  {
    TestKey kind = policy(HKEY_CURRENT_USER, L"ChannelSearchKind");
    kind.number(L"*", 1);
    EXPECT_EQ(found(), "124.0.0.0");
    // The variable holds text where the policy holds a DWORD; its "0" overrides the policy's 1 and
    // puts stable first again.
    ScopedVariable variable(kChannelSearchKindVariable, L"0");
    EXPECT_EQ(found(), "120.0.0.0");
  }
  {
    TestKey preference = policy(HKEY_CURRENT_USER, L"ReleaseChannelPreference");
    preference.number(L"*", 1);
    EXPECT_EQ(found(), "124.0.0.0");
    // The older preference still asks for the least stable first, but a search kind that is set
    // takes over, even with the value 0.
    TestKey kind = policy(HKEY_LOCAL_MACHINE, L"ChannelSearchKind");
    kind.number(executable_name().c_str(), 0);
    EXPECT_EQ(found(), "120.0.0.0");
  }
}

TEST_F(RuntimeOverrides, ApplicationUserModelIdComesFirst) {
  TestKey user = policy(HKEY_CURRENT_USER, L"ReleaseChannels");
  user.text(L"*", L"2").text(executable_name().c_str(), L"3").text(L"Harbor.RuntimeSearchTest", L"4");
  // The names are tried in the order given. The first call matches the id and gets channel 4; the
  // second has no value for its id and falls to the executable's channel 3. "*" with channel 2 is
  // not reached in either.
  EXPECT_EQ(find_runtime(resolve_runtime_search({L"Harbor.RuntimeSearchTest", executable_name(), L"*"})), "124.0.0.0");
  EXPECT_EQ(find_runtime(resolve_runtime_search({L"Other.Id", executable_name(), L"*"})), "123.0.0.0");

  // The process's own names: its id where the system reports one (Wine does not), then
  // the executable's name and "*".
  ASSERT_EQ(SetCurrentProcessExplicitAppUserModelID(L"Harbor.RuntimeSearchTest"), S_OK);
  PWSTR app_id = nullptr;
  const bool reported = SUCCEEDED(GetCurrentProcessExplicitAppUserModelID(&app_id)) && app_id;
  // The string belongs to the caller. It can be freed here because the expected list below is
  // built from the literal.
  if (app_id) CoTaskMemFree(app_id);
  std::vector<std::wstring> expected{executable_name(), L"*"};
  if (reported) expected.insert(expected.begin(), L"Harbor.RuntimeSearchTest");
  EXPECT_EQ(policy_value_names(), expected);
}

// A folder holding the stand-in runtime executable (version 121.0.2277.83).
class RuntimeFolder : public RuntimeOverrides {
 protected:
  void SetUp() override {
    // The process id keeps the folders of test runs going on at the same time apart.
    m_base = std::filesystem::temp_directory_path() / (L"harbor-runtime-" + std::to_wstring(GetCurrentProcessId()));
    std::filesystem::create_directories(m_base / L"runtime");
    std::filesystem::create_directories(m_base / L"empty");
    std::filesystem::copy_file(std::filesystem::path(HARBOR_RUNTIME_STUB), m_base / L"runtime" / kRuntimeExecutable,
                               std::filesystem::copy_options::overwrite_existing);
  }
  void TearDown() override {
    // The overload with an error code does not throw, so a file still in use cannot make the
    // cleanup itself fail the test.
    std::error_code ignored;
    std::filesystem::remove_all(m_base, ignored);
  }
  std::filesystem::path m_base;
};

TEST_F(RuntimeFolder, OnlyTheGivenFolderCounts) {
  {
    ScopedVariable folder(kBrowserFolderVariable, (m_base / L"runtime").wstring());
    EXPECT_EQ(resolve_runtime_search().browser_executable_folder, (m_base / L"runtime").wstring());
    EXPECT_EQ(found(), "121.0.2277.83");
  }
  {
    // A folder without the runtime finds none, though one is registered.
    ScopedVariable folder(kBrowserFolderVariable, (m_base / L"empty").wstring());
    EXPECT_FALSE(found().has_value());
  }
  {
    TestKey machine = policy(HKEY_LOCAL_MACHINE, L"BrowserExecutableFolder");
    machine.text(L"*", (m_base / L"runtime").wstring());
    EXPECT_EQ(found(), "121.0.2277.83");
    // The variable points at the empty folder while the policy points at a good one. Finding
    // nothing shows that the variable wins and that there is no falling back to the policy's
    // folder.
    ScopedVariable folder(kBrowserFolderVariable, (m_base / L"empty").wstring());
    EXPECT_FALSE(found().has_value());
  }
  {
    // An expandable policy text is expanded in this process's environment.
    ScopedVariable base(L"HARBOR_TEST_RUNTIME_BASE", m_base.wstring());
    TestKey user = policy(HKEY_CURRENT_USER, L"BrowserExecutableFolder");
    user.expandable(L"*", L"%HARBOR_TEST_RUNTIME_BASE%\\runtime");
    EXPECT_EQ(found(), "121.0.2277.83");
  }
  // With the folder settings gone, the registered runtimes count again.
  EXPECT_EQ(found(), "120.0.0.0");
}

TEST(RuntimeSearch, ChannelListParsing) {
  using C = ReleaseChannel;
  EXPECT_EQ(parse_release_channels(L"0,1,2,3,4"), (std::vector{C::stable, C::beta, C::dev, C::canary, C::internal}));
  // The result is in order of stability, not in the order written, and a repeated channel counts
  // once.
  EXPECT_EQ(parse_release_channels(L"3,0,3"), (std::vector{C::stable, C::canary}));
  EXPECT_EQ(parse_release_channels(L"\t4 "), (std::vector{C::internal}));
  // None of these yields a channel, and the result is then no list rather than an empty one. "00"
  // and "1x" show that an entry has to be exactly one known digit.
  for (const wchar_t* none : {L"", L",", L"5", L"-1", L"00", L"1x", L"stable"})
    EXPECT_FALSE(parse_release_channels(none).has_value()) << std::filesystem::path(none).string();
}

}  // namespace
}  // namespace harbor::platform::win32
