#include "harbor/platform/win32/runtime_search.h"

#include <objbase.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <filesystem>
#include <sstream>
#include <system_error>

#include "harbor/platform/win32/wide.h"

namespace harbor::platform::win32 {
namespace {

constexpr std::array kAllChannels = {ReleaseChannel::stable, ReleaseChannel::beta, ReleaseChannel::dev,
                                     ReleaseChannel::canary, ReleaseChannel::internal};

struct ChannelKeys {
  const wchar_t* client;   // EdgeUpdate client id
  const wchar_t* package;  // package name
};

// Indexed by ReleaseChannel. The stable channel is the WebView2 runtime; the others are
// the browser's channels, which carry a runtime too.
constexpr std::array<ChannelKeys, 5> kChannelKeys = {{
    {L"{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}", L"Microsoft.WebView2Runtime"},
    {L"{2CD8A007-E189-409D-A2C8-9AF4EF3C72AA}", L"Microsoft.MicrosoftEdge.Beta"},
    {L"{0D50BFEC-CD6A-4F9A-964C-C7416E3ACB10}", L"Microsoft.MicrosoftEdge.Dev"},
    {L"{65C35B14-6C1D-4122-AC46-7148CC9D6497}", L"Microsoft.MicrosoftEdge.Canary"},
    {L"{BE59E8FD-089A-411B-A3B0-051D9E417818}", L"Microsoft.MicrosoftEdge.Internal"},
}};
// With WEBVIEW2_USE_EDGE_VIEW=1 the stable channel is the browser's own installation.
constexpr ChannelKeys kEdgeViewStable = {L"{56EB18F8-B008-4CBD-B6D2-8C97FE7E9062}", L"Microsoft.MicrosoftEdge.Stable"};
constexpr wchar_t kPackagePublisher[] = L"8wekyb3d8bbwe";

// A text or number of the registry, as text; nothing for any other type. (Expandable
// texts arrive expanded, as REG_SZ: asking for REG_EXPAND_SZ itself would be refused.)
std::optional<std::wstring> registry_text(HKEY root, const std::wstring& key, const wchar_t* name) {
  DWORD type = 0;
  DWORD size = 0;
  const DWORD flags = RRF_RT_REG_SZ | RRF_RT_REG_DWORD;
  if (RegGetValueW(root, key.c_str(), name, flags, &type, nullptr, &size) != ERROR_SUCCESS) return std::nullopt;
  std::wstring buffer(size / sizeof(wchar_t) + 1, L'\0');
  size = static_cast<DWORD>(buffer.size() * sizeof(wchar_t));
  if (RegGetValueW(root, key.c_str(), name, flags, &type, buffer.data(), &size) != ERROR_SUCCESS) return std::nullopt;
  if (type == REG_DWORD) return std::to_wstring(*reinterpret_cast<const DWORD*>(buffer.data()));
  buffer.resize(wcsnlen(buffer.c_str(), buffer.size()));
  return buffer;
}

std::optional<std::wstring> environment_text(const wchar_t* name) {
  const DWORD n = GetEnvironmentVariableW(name, nullptr, 0);
  if (n <= 1) return std::nullopt;  // unset or empty
  std::wstring value(n, L'\0');
  const DWORD written = GetEnvironmentVariableW(name, value.data(), n);
  if (written == 0 || written >= n) return std::nullopt;
  value.resize(written);
  return value;
}

std::optional<std::wstring> policy_text(const wchar_t* policy, const std::vector<std::wstring>& value_names) {
  const std::wstring key = std::wstring(kPolicyKey) + policy;
  for (HKEY root : {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER})
    for (const std::wstring& name : value_names)
      if (auto value = registry_text(root, key, name.c_str()); value && !value->empty()) return value;
  return std::nullopt;
}

// The registry's texts are not ours: a part too large for a number is no version either.
std::vector<unsigned long> version_parts(const std::string& text) {
  std::vector<unsigned long> parts;
  std::stringstream in(text);
  std::string part;
  while (std::getline(in, part, '.')) {
    if (part.empty() || part.find_first_not_of("0123456789") != std::string::npos) return {};
    unsigned long value = 0;
    const auto [end, error] = std::from_chars(part.data(), part.data() + part.size(), value);
    if (error != std::errc() || end != part.data() + part.size()) return {};
    parts.push_back(value);
  }
  return parts;
}

std::optional<std::string> supported(std::optional<std::string> version) {
  if (version && is_supported_runtime_version(*version)) return version;
  return std::nullopt;
}

std::optional<std::string> edge_update_version(HKEY root, const wchar_t* clients, const wchar_t* client) {
  auto version = registry_text(root, std::wstring(clients) + client, L"pv");
  if (!version || version->empty() || *version == L"0.0.0.0") return std::nullopt;  // left behind by an uninstall
  return narrow(*version);
}

// The highest supported version among the installed packages of that name.
std::optional<std::string> package_version(const wchar_t* package) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, kPackageRepositoryKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return std::nullopt;
  std::optional<std::string> best;
  wchar_t name[256];
  for (DWORD index = 0;; ++index) {
    DWORD length = 256;
    const LSTATUS status = RegEnumKeyExW(key, index, name, &length, nullptr, nullptr, nullptr, nullptr);
    if (status == ERROR_MORE_DATA) continue;  // longer than any full name we look for
    if (status != ERROR_SUCCESS) break;
    std::vector<std::wstring> fields;
    std::wstringstream in(std::wstring(name, length));
    for (std::wstring field; std::getline(in, field, L'_');) fields.push_back(field);
    if (fields.size() != 5 || fields[0] != package || fields[4] != kPackagePublisher) continue;
    std::string version = narrow(fields[1]);
    if (!is_supported_runtime_version(version)) continue;
    if (!best || version_parts(version) > version_parts(*best)) best = std::move(version);
  }
  RegCloseKey(key);
  return best;
}

// The version resource of the runtime executable in `folder`.
std::optional<std::string> folder_version(const std::wstring& folder) {
  const std::wstring exe = (std::filesystem::path(folder) / kRuntimeExecutable).wstring();
  DWORD ignored = 0;
  const DWORD size = GetFileVersionInfoSizeW(exe.c_str(), &ignored);
  if (size == 0) return std::nullopt;
  std::vector<BYTE> data(size);
  if (!GetFileVersionInfoW(exe.c_str(), 0, size, data.data())) return std::nullopt;
  VS_FIXEDFILEINFO* info = nullptr;
  UINT info_size = 0;
  if (!VerQueryValueW(data.data(), L"\\", reinterpret_cast<void**>(&info), &info_size) || !info ||
      info_size < sizeof *info)
    return std::nullopt;
  return std::to_string(HIWORD(info->dwFileVersionMS)) + "." + std::to_string(LOWORD(info->dwFileVersionMS)) + "." +
         std::to_string(HIWORD(info->dwFileVersionLS)) + "." + std::to_string(LOWORD(info->dwFileVersionLS));
}

}  // namespace

bool is_supported_runtime_version(const std::string& version) {
  const auto have = version_parts(version);
  const auto need = version_parts(kMinimumRuntimeVersion);
  if (have.size() != 4) return false;
  return have >= need;
}

std::optional<std::vector<ReleaseChannel>> parse_release_channels(const std::wstring& text) {
  std::array<bool, kAllChannels.size()> named{};
  std::wstringstream in(text);
  for (std::wstring entry; std::getline(in, entry, L',');) {
    const auto first = entry.find_first_not_of(L" \t");
    const auto last = entry.find_last_not_of(L" \t");
    if (first == std::wstring::npos) continue;
    entry = entry.substr(first, last - first + 1);
    if (entry.size() == 1 && entry[0] >= L'0' && entry[0] < L'0' + static_cast<wchar_t>(named.size()))
      named[static_cast<std::size_t>(entry[0] - L'0')] = true;
  }
  std::vector<ReleaseChannel> channels;
  for (ReleaseChannel channel : kAllChannels)
    if (named[static_cast<std::size_t>(channel)]) channels.push_back(channel);
  if (channels.empty()) return std::nullopt;
  return channels;
}

std::vector<std::wstring> policy_value_names() {
  std::vector<std::wstring> names;
  // Resolved at run time: older systems lack the call.
  using GetAppIdFn = HRESULT(WINAPI*)(PWSTR*);
  if (HMODULE shell = GetModuleHandleW(L"shell32.dll")) {
    auto get_app_id = reinterpret_cast<GetAppIdFn>(
        reinterpret_cast<void*>(GetProcAddress(shell, "GetCurrentProcessExplicitAppUserModelID")));
    PWSTR app_id = nullptr;
    if (get_app_id && SUCCEEDED(get_app_id(&app_id)) && app_id) {
      if (*app_id) names.emplace_back(app_id);
      CoTaskMemFree(app_id);
    }
  }
  if (auto path = module_file_name()) names.push_back(std::filesystem::path(*path).filename().wstring());
  names.emplace_back(L"*");
  return names;
}

RuntimeSearch resolve_runtime_search() { return resolve_runtime_search(policy_value_names()); }

RuntimeSearch resolve_runtime_search(const std::vector<std::wstring>& value_names) {
  // The environment wins over the policy.
  auto setting = [&](const wchar_t* variable, const wchar_t* policy) {
    if (auto value = environment_text(variable)) return value;
    return policy_text(policy, value_names);
  };
  auto order_setting = [&](const wchar_t* variable, const wchar_t* policy) -> std::optional<bool> {
    const auto value = setting(variable, policy);
    if (value == L"0") return false;
    if (value == L"1") return true;  // least stable first
    return std::nullopt;
  };

  RuntimeSearch search;
  search.browser_executable_folder = setting(kBrowserFolderVariable, L"BrowserExecutableFolder");
  search.channels.assign(kAllChannels.begin(), kAllChannels.end());
  if (auto text = setting(kReleaseChannelsVariable, L"ReleaseChannels"))
    if (auto channels = parse_release_channels(*text)) search.channels = std::move(*channels);
  // The older preference counts only while the search kind is unset.
  std::optional<bool> reverse = order_setting(kChannelSearchKindVariable, L"ChannelSearchKind");
  if (!reverse) reverse = order_setting(kChannelPreferenceVariable, L"ReleaseChannelPreference");
  if (reverse.value_or(false)) std::reverse(search.channels.begin(), search.channels.end());
  search.use_edge_view = environment_text(kUseEdgeViewVariable) == L"1";
  return search;
}

std::optional<std::string> find_runtime(const RuntimeSearch& search) {
  if (search.browser_executable_folder) return supported(folder_version(*search.browser_executable_folder));
  struct Place {
    HKEY root;
    const wchar_t* clients;
  };
  // Machine-wide (32-bit view, where EdgeUpdate writes, then the native one), then the user.
  const Place places[] = {
      {HKEY_LOCAL_MACHINE, L"SOFTWARE\\WOW6432Node\\Microsoft\\EdgeUpdate\\Clients\\"},
      {HKEY_LOCAL_MACHINE, L"SOFTWARE\\Microsoft\\EdgeUpdate\\Clients\\"},
      {HKEY_CURRENT_USER, L"Software\\Microsoft\\EdgeUpdate\\Clients\\"},
  };
  for (ReleaseChannel channel : search.channels) {
    const ChannelKeys& keys = channel == ReleaseChannel::stable && search.use_edge_view
                                  ? kEdgeViewStable
                                  : kChannelKeys[static_cast<std::size_t>(channel)];
    for (const Place& place : places)
      if (auto version = supported(edge_update_version(place.root, place.clients, keys.client))) return version;
    if (auto version = package_version(keys.package)) return version;
  }
  return std::nullopt;
}

std::optional<std::string> query_installed_runtime() { return find_runtime(resolve_runtime_search()); }

}  // namespace harbor::platform::win32
