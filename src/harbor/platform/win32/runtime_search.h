// Where a WebView2 runtime is looked for: the release channels, each under the machine's
// and the user's EdgeUpdate keys and among the installed packages, and the environment
// variables and policies that change the search. Our own layer: this build carries no
// WebView2 loader, so it answers only whether (and which) runtime is installed.
#pragma once

#include <windows.h>

#include <optional>
#include <string>
#include <vector>

namespace harbor::platform::win32 {

/// Release channels, most stable first; the numbers are those of the channel lists
/// ("0,2" names stable and dev).
enum class ReleaseChannel { stable = 0, beta = 1, dev = 2, canary = 3, internal = 4 };

/// The oldest runtime the search accepts.
inline constexpr char kMinimumRuntimeVersion[] = "86.0.616.0";

/// Environment variables of the search; each wins over its policy.
inline constexpr wchar_t kBrowserFolderVariable[] = L"WEBVIEW2_BROWSER_EXECUTABLE_FOLDER";
inline constexpr wchar_t kReleaseChannelsVariable[] = L"WEBVIEW2_RELEASE_CHANNELS";
inline constexpr wchar_t kChannelSearchKindVariable[] = L"WEBVIEW2_CHANNEL_SEARCH_KIND";
inline constexpr wchar_t kChannelPreferenceVariable[] = L"WEBVIEW2_RELEASE_CHANNEL_PREFERENCE";
inline constexpr wchar_t kUseEdgeViewVariable[] = L"WEBVIEW2_USE_EDGE_VIEW";

/// Policies live under this key plus the policy name, in HKLM first and then HKCU; inside
/// it the value is named by the process's application user model id, then the
/// executable's file name, then "*".
inline constexpr wchar_t kPolicyKey[] = L"Software\\Policies\\Microsoft\\Edge\\WebView2\\";

/// Installed packages are listed under HKCU\<this>\<package full name>, where a full
/// name is name_version_architecture_resource_publisher.
inline constexpr wchar_t kPackageRepositoryKey[] =
    L"Software\\Classes\\Local Settings\\Software\\Microsoft\\Windows\\CurrentVersion\\AppModel\\Repository\\Packages";

/// The executable a runtime folder must hold.
inline constexpr wchar_t kRuntimeExecutable[] = L"msedgewebview2.exe";

/// What the search looks at, once the environment and the policies have had their say.
struct RuntimeSearch {
  std::optional<std::wstring> browser_executable_folder;  // set: only this folder counts
  std::vector<ReleaseChannel> channels;                   // in search order
  bool use_edge_view = false;                             // stable under the browser's key
};

/// The value names a policy is read under, in order: the process's application user model
/// id (when the system reports one), the executable's file name, "*".
std::vector<std::wstring> policy_value_names();

/// The search of this process: every channel, most stable first, unless an environment
/// variable or, without one, a policy (read under `value_names`) says otherwise.
RuntimeSearch resolve_runtime_search(const std::vector<std::wstring>& value_names);
/// resolve_runtime_search(policy_value_names()).
RuntimeSearch resolve_runtime_search();

/// The first supported runtime `search` finds: for each channel in turn, the machine-wide
/// EdgeUpdate keys (32-bit view, then native), the user's, then the installed packages
/// (highest version). With a browser executable folder, that folder's runtime or none.
std::optional<std::string> find_runtime(const RuntimeSearch& search);

/// find_runtime(resolve_runtime_search()).
std::optional<std::string> query_installed_runtime();

/// True when `version` (four dot-separated numbers) is at least kMinimumRuntimeVersion.
bool is_supported_runtime_version(const std::string& version);

/// A channel list ("0,1,3"): the named channels in stable-first order; nothing when it
/// names no known channel (then every channel is searched).
std::optional<std::vector<ReleaseChannel>> parse_release_channels(const std::wstring& text);

}  // namespace harbor::platform::win32
