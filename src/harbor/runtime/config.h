// The records of the application's compiled-in configuration and context.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "harbor/shared/icon_image.h"
#include "harbor/shared/json.h"
#include "harbor/shared/window_settings.h"
#include "harbor/support/semver.h"
#include "harbor/support/url.h"

namespace harbor {

namespace acl {
class AccessRuleStore;
}

/// Per-plugin settings, looked up by plugin name when the plugin is initialised.
class PluginSettings {
 public:
  /// Inserts (or replaces) one plugin's entry.
  void insert_plugin_setting(std::string plugin, JsonValue value) { m_entries[std::move(plugin)] = std::move(value); }
  /// The plugin's entry, or nullptr when it has none.
  const JsonValue* find(std::string_view plugin) const {
    auto it = m_entries.find(plugin);
    return it == m_entries.end() ? nullptr : &it->second;
  }
  const std::map<std::string, JsonValue, std::less<>>& entries() const { return m_entries; }
  friend bool operator==(const PluginSettings&, const PluginSettings&) = default;

 private:
  std::map<std::string, JsonValue, std::less<>> m_entries;
};

/// Inserts a member into a JSON object value (making it an object when null).
void insert_json_member(JsonValue& object, std::string key, JsonValue value);

/// Framework options of the application section. All off / empty in this program.
struct AppSection {
  std::vector<WindowSettings> windows;
  bool with_global_api = false;
  bool macos_private_api = false;
  bool freeze_prototype = false;  // would add the prototype-freezing page script
  bool dangerous_disable_asset_csp_modification = false;
  bool enable_asset_protocol = false;
  bool dangerous_remote_domain_ipc_access = false;
  friend bool operator==(const AppSection&, const AppSection&) = default;
};

/// Where the pages come from.
struct FrontendLocation {
  support::Url url;
  friend bool operator==(const FrontendLocation&, const FrontendLocation&) = default;
};

struct BuildSection {
  std::optional<support::Url> dev_url;
  std::optional<FrontendLocation> frontend_dist;
  std::vector<std::string> features;
  std::optional<std::string> runner;
  std::optional<std::string> before_dev_command;
  std::optional<std::string> before_build_command;
  std::optional<std::string> before_bundle_command;
  std::optional<std::string> additional_watch_folders;
  std::uint8_t remove_unused_commands = 0;
  std::uint8_t use_frontend_dist_in_dev = 1;
  friend bool operator==(const BuildSection&, const BuildSection&) = default;
};

struct MacBundleSection {
  std::string minimum_system_version = "10.13";
  std::map<std::string, std::string> files;
  std::uint32_t dmg_window_width = 660;
  std::uint32_t dmg_window_height = 400;
  std::pair<std::uint32_t, std::uint32_t> dmg_app_position{180, 170};
  std::pair<std::uint32_t, std::uint32_t> dmg_applications_folder_position{480, 170};
  bool hardened_runtime = true;
  friend bool operator==(const MacBundleSection&, const MacBundleSection&) = default;
};
struct IosBundleSection {
  std::string minimum_system_version = "15.0";
  std::optional<std::string> template_path, frameworks, development_team, info_plist;
  friend bool operator==(const IosBundleSection&, const IosBundleSection&) = default;
};
struct LinuxRpmSection {
  std::string release = "1";
  std::map<std::string, std::string> files;
  std::optional<std::string> epoch, depends, recommends, provides, conflicts, obsoletes, desktop_template,
      pre_install_script, post_install_script, pre_remove_script, post_remove_script;
  friend bool operator==(const LinuxRpmSection&, const LinuxRpmSection&) = default;
};

struct BundleSection {
  bool active = true;
  bool create_updater_artifacts = false;
  bool use_local_tools_dir = false;
  bool allow_downgrades = false;
  std::uint32_t minimum_webview2_version_weeks = 24;
  std::vector<std::string> icon;
  MacBundleSection macos = MacBundleSection{};
  IosBundleSection ios = IosBundleSection{};
  LinuxRpmSection rpm = LinuxRpmSection{};
  friend bool operator==(const BundleSection&, const BundleSection&) = default;
};

struct ApplicationConfig {
  std::optional<std::string> product_name;
  std::optional<std::string> version;
  std::optional<std::string> main_binary_name;
  std::optional<std::string> schema;
  std::string identifier;
  AppSection app;
  BuildSection build;
  BundleSection bundle;
  PluginSettings plugins;
  friend bool operator==(const ApplicationConfig&, const ApplicationConfig&) = default;
};

struct PackageDescription {
  std::string name;
  support::SemanticVersion version;
  std::string authors;
  std::string description;
  std::string crate_name;
  friend bool operator==(const PackageDescription&, const PackageDescription&) = default;
};

/// The front-end files compiled into the program. This program ships none.
class FrontendAssets {
 public:
  using Bytes = std::vector<std::uint8_t>;
  FrontendAssets() = default;

  /// Called once when the event loop is ready.
  void setup() const {}
  /// The stored file at `path`, decompressed, or nothing.
  std::optional<Bytes> get(std::string_view path) const;
  /// Every stored file as (path, stored bytes).
  void for_each(const std::function<void(std::string_view, std::span<const std::uint8_t>)>& visit) const;
  /// The content-security hashes for a page: those of every page, then the page's own.
  std::vector<std::string> csp_hashes(std::string_view page_path) const;

  bool empty() const { return m_files.empty(); }
  friend bool operator==(const FrontendAssets&, const FrontendAssets&) = default;

 private:
  std::map<std::string, Bytes, std::less<>> m_files;
  std::vector<std::string> m_global_hashes;
  std::map<std::string, std::vector<std::string>, std::less<>> m_page_hashes;
};

/// The one value the application owns from its build to its exit.
struct ApplicationContext {
  ApplicationConfig config;
  PackageDescription package;
  std::optional<IconImage> app_icon;
  std::optional<IconImage> default_window_icon;
  std::shared_ptr<acl::AccessRuleStore> access_rules;
  std::shared_ptr<const FrontendAssets> assets;
  std::optional<std::vector<std::string>> plugin_page_scripts;
};

}  // namespace harbor
