// The generated manifests and rules against the figures the application is built to.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "harbor/shared/fatal.h"
#include "quorvane/context/access_rules.h"

namespace {

using harbor::acl::AccessManifest;
using harbor::acl::ManifestTable;
using Names = std::vector<std::string>;

// Built on first use and then shared by the tests in this file, which is why it is handed out as
// const. The reference stays valid for the rest of the run.
const ManifestTable& manifests() {
  static const ManifestTable table = quorvane::build_access_manifests();
  return table;
}

// Throws with the key in the message when a manifest is missing, so a renamed key shows up as a
// readable test failure instead of a read past the end of the table.
const AccessManifest& manifest(const std::string& key) {
  auto it = manifests().find(key);
  if (it == manifests().end()) throw std::runtime_error("no manifest " + key);
  return it->second;
}

// Keeps the table's own iteration order, so comparing the result with a list checks the order of
// the keys as well as their presence.
Names keys_of(const ManifestTable& table) {
  Names keys;
  for (const auto& [key, m] : table) keys.push_back(key);
  return keys;
}

TEST(AccessManifests, FourteenManifestsWithTheirPermissionCounts) {
  EXPECT_EQ(keys_of(manifests()),
            (Names{"core", "core:app", "core:event", "core:image", "core:menu", "core:path", "core:resources",
                   "core:tray", "core:webview", "core:window", "deep-link", "opener", "process", "updater"}));
  // Counts are even because permissions come in allow and deny pairs: 158 for the window means 79
  // commands. The opener has 7, three pairs plus "allow-default-urls", and "core" has none because
  // it holds just a default set. A new command adds two here and two to the total.
  const std::map<std::string, std::size_t> expected{
      {"core", 0},       {"core:app", 36},      {"core:event", 8}, {"core:image", 10},   {"core:menu", 44},
      {"core:path", 18}, {"core:resources", 2}, {"core:tray", 32}, {"core:webview", 36}, {"core:window", 158},
      {"deep-link", 8},  {"opener", 7},         {"process", 4},    {"updater", 8}};
  std::size_t total = 0;
  for (const auto& [key, m] : manifests()) {
    // A key without an expected count makes at() throw, so an added manifest cannot slip through
    // unchecked.
    EXPECT_EQ(m.permissions.size(), expected.at(key)) << key;
    total += m.permissions.size();
    EXPECT_TRUE(m.named_sets.empty()) << key;
    EXPECT_FALSE(m.scope_entry_schema.has_value()) << key;
  }
  // 185 pairs make 370, and the opener's single permission brings it to 371.
  EXPECT_EQ(total, 371u);
  EXPECT_FALSE(manifests().contains("__app-acl__"));
}

// Every permission is the allow/deny pair of one command, except the opener's
// "allow-default-urls"; the pairs match up one to one.
TEST(AccessManifests, PermissionsFollowTheAllowDenyRule) {
  for (const auto& [key, m] : manifests()) {
    std::set<std::string> allowed, denied;
    for (const auto& [name, p] : m.permissions) {
      EXPECT_EQ(p.identifier, name);
      // One test for four fields that must all be absent; if it fails, look at each of them in
      // turn.
      EXPECT_FALSE(p.description || p.platforms || p.version || p.denied_scope_entries) << key << " " << name;
      // Skipped only after the checks that hold for it too. It has no command, so the rules below
      // do not fit it, and its scope entries have a test of their own.
      if (key == "opener" && name == "allow-default-urls") continue;
      EXPECT_FALSE(p.allowed_scope_entries) << key << " " << name;
      bool allow = name.starts_with("allow-");
      ASSERT_TRUE(allow || name.starts_with("deny-")) << key << " " << name;
      // The prefix picks the list that must hold the command, and the other list must be empty, so
      // a permission cannot allow and deny at once.
      const Names& commands = allow ? p.allowed_command_map : p.denied_command_map;
      EXPECT_TRUE((allow ? p.denied_command_map : p.allowed_command_map).empty()) << key << " " << name;
      // An assertion rather than an expectation because the first element is read right after it.
      ASSERT_EQ(commands.size(), 1u) << key << " " << name;
      std::string word = commands[0];
      // Commands use underscores and permission names use hyphens: "set_dock_visibility" becomes
      // "set-dock-visibility" and must equal the name without its prefix.
      for (char& c : word) c = c == '_' ? '-' : c;
      // The offsets are the lengths of "allow-" and "deny-".
      EXPECT_EQ(name.substr(allow ? 6 : 5), word) << key;
      (allow ? allowed : denied).insert(commands[0]);
    }
    // Equal sets mean that no command has just one half of its pair.
    EXPECT_EQ(allowed, denied) << key;
  }
  const AccessManifest& app = manifest("core:app");
  // First and last entry rely on the permissions being iterated in name order, where the allow
  // half comes before the deny half.
  EXPECT_EQ(app.permissions.begin()->first, "allow-app-hide");
  EXPECT_EQ(app.permissions.rbegin()->first, "deny-version");
  EXPECT_EQ(app.permissions.at("allow-fetch-data-store-identifiers").allowed_command_map,
            Names{"fetch_data_store_identifiers"});
  EXPECT_EQ(app.permissions.at("deny-set-dock-visibility").denied_command_map, Names{"set_dock_visibility"});
  EXPECT_EQ(app.permissions.at("allow-harbor-version").allowed_command_map, Names{"harbor_version"});
  EXPECT_EQ(manifest("core:window").permissions.at("allow-set-fullscreen-on-monitor").allowed_command_map,
            Names{"set_fullscreen_on_monitor"});
  EXPECT_EQ(manifest("core:tray").permissions.at("deny-set-show-menu-on-right-click").denied_command_map,
            Names{"set_show_menu_on_right_click"});
}

TEST(AccessManifests, OpenerDefaultUrlsPermission) {
  const AccessManifest& opener = manifest("opener");
  // Comes first by name, since "default" sorts before "open"; the last check of this test confirms
  // the neighbour that follows.
  ASSERT_EQ(opener.permissions.begin()->first, "allow-default-urls");
  const auto& p = opener.permissions.begin()->second;
  // Names no command on either side: this permission contributes scope entries alone.
  EXPECT_TRUE(p.allowed_command_map.empty());
  EXPECT_TRUE(p.denied_command_map.empty());
  ASSERT_TRUE(p.allowed_scope_entries.has_value());
  // Wrapped into one JSON value so that a single comparison covers the number of entries, their
  // content and their order.
  EXPECT_EQ(harbor::JsonValue(*p.allowed_scope_entries),
            harbor::JsonValue::parse(R"([{"url":"mailto:*"},{"url":"tel:*"},{"url":"http://*"},{"url":"https://*"}])"));
  EXPECT_EQ(std::next(opener.permissions.begin())->first, "allow-open-path");
}

TEST(AccessManifests, DefaultSetsInStoredOrder) {
  // The order is the stored one, not the alphabetical one: "allow-version" stands before
  // "allow-name". The lists are compared as vectors, so reordering a default set fails the test
  // even when its members stay the same.
  const std::map<std::string, Names> expected{
      {"core",
       {"core:path:default", "core:event:default", "core:window:default", "core:webview:default", "core:app:default",
        "core:image:default", "core:resources:default", "core:menu:default", "core:tray:default"}},
      {"core:app",
       {"allow-version", "allow-name", "allow-harbor-version", "allow-identifier", "allow-bundle-type",
        "allow-register-listener", "allow-remove-listener", "allow-supports-multiple-windows"}},
      {"core:event", {"allow-listen", "allow-unlisten", "allow-emit", "allow-emit-to"}},
      {"core:image", {"allow-new", "allow-from-bytes", "allow-from-path", "allow-rgba", "allow-size"}},
      {"core:menu",
       {"allow-new",
        "allow-append",
        "allow-prepend",
        "allow-insert",
        "allow-remove",
        "allow-remove-at",
        "allow-items",
        "allow-get",
        "allow-popup",
        "allow-create-default",
        "allow-set-as-app-menu",
        "allow-set-as-window-menu",
        "allow-text",
        "allow-set-text",
        "allow-is-enabled",
        "allow-set-enabled",
        "allow-set-accelerator",
        "allow-set-as-windows-menu-for-nsapp",
        "allow-set-as-help-menu-for-nsapp",
        "allow-is-checked",
        "allow-set-checked",
        "allow-set-icon"}},
      {"core:path",
       {"allow-resolve-directory", "allow-resolve-external-bin", "allow-resolve", "allow-normalize", "allow-join",
        "allow-dirname", "allow-extname", "allow-basename", "allow-is-absolute"}},
      {"core:resources", {"allow-close"}},
      {"core:tray",
       {"allow-new", "allow-get-by-id", "allow-remove-by-id", "allow-set-icon", "allow-set-menu", "allow-set-tooltip",
        "allow-set-title", "allow-set-visible", "allow-set-temp-dir-path", "allow-set-icon-templated",
        "allow-set-native-icon", "allow-set-show-menu-on-left-click", "allow-set-show-menu-on-right-click",
        "allow-show-menu", "allow-set-icon-as-template", "allow-set-icon-with-as-template"}},
      {"core:webview",
       {"allow-get-all-webviews", "allow-webview-position", "allow-webview-size", "allow-internal-toggle-devtools"}},
      {"core:window", {"allow-get-all-windows",    "allow-scale-factor",
                       "allow-inner-position",     "allow-outer-position",
                       "allow-inner-size",         "allow-outer-size",
                       "allow-is-fullscreen",      "allow-is-minimized",
                       "allow-is-maximized",       "allow-is-focused",
                       "allow-is-decorated",       "allow-is-resizable",
                       "allow-is-maximizable",     "allow-is-minimizable",
                       "allow-is-closable",        "allow-is-visible",
                       "allow-is-enabled",         "allow-title",
                       "allow-current-monitor",    "allow-primary-monitor",
                       "allow-monitor-from-point", "allow-available-monitors",
                       "allow-cursor-position",    "allow-theme",
                       "allow-is-always-on-top",   "allow-activity-name",
                       "allow-scene-identifier",   "allow-internal-toggle-maximize"}},
      {"deep-link", {"allow-get-current"}},
      {"opener", {"allow-open-url", "allow-reveal-item-in-dir", "allow-default-urls"}},
      {"process", {"allow-exit", "allow-restart"}},
      {"updater", {"allow-check", "allow-download", "allow-install", "allow-download-and-install"}},
  };
  for (const auto& [key, m] : manifests()) {
    // Must hold before the lines below look inside the optional.
    ASSERT_TRUE(m.default_set.has_value()) << key;
    EXPECT_EQ(m.default_set->identifier, "default") << key;
    EXPECT_EQ(m.default_set->description, "") << key;
    EXPECT_EQ(m.default_set->permissions, expected.at(key)) << key;
    // Bare entries name permissions of this manifest, qualified ones another default set.
    for (const std::string& entry : m.default_set->permissions) {
      if (entry.find(':') == std::string::npos) {
        EXPECT_TRUE(m.permissions.contains(entry)) << key << " " << entry;
      } else {  // "key:default" of another manifest
        // Splits at the last colon because manifest keys contain one themselves:
        // "core:path:default" gives the key "core:path" and the set name "default". Splitting at
        // the first colon would leave "core" and "path:default".
        std::size_t colon = entry.rfind(':');
        EXPECT_TRUE(manifests().contains(entry.substr(0, colon))) << entry;
        EXPECT_EQ(entry.substr(colon + 1), "default") << entry;
      }
    }
  }
}

// The granted commands per module, in byte order of the key.
const std::map<std::string, Names>& granted_by_module() {
  // Written out by hand and not derived from the default sets, because the two differ. The window
  // has its 28 default commands plus close, minimize, start_dragging and toggle_maximize, while
  // opener and process get fewer than their defaults. Commands must stay sorted within a module,
  // since the next test compares the joined keys in order. Module names come without the "core:"
  // prefix.
  static const std::map<std::string, Names> granted{
      {"app",
       {"bundle_type", "harbor_version", "identifier", "name", "register_listener", "remove_listener",
        "supports_multiple_windows", "version"}},
      {"deep-link", {"get_current"}},
      {"event", {"emit", "emit_to", "listen", "unlisten"}},
      {"image", {"from_bytes", "from_path", "new", "rgba", "size"}},
      {"menu",
       {"append",
        "create_default",
        "get",
        "insert",
        "is_checked",
        "is_enabled",
        "items",
        "new",
        "popup",
        "prepend",
        "remove",
        "remove_at",
        "set_accelerator",
        "set_as_app_menu",
        "set_as_help_menu_for_nsapp",
        "set_as_window_menu",
        "set_as_windows_menu_for_nsapp",
        "set_checked",
        "set_enabled",
        "set_icon",
        "set_text",
        "text"}},
      {"opener", {"open_url"}},
      {"path",
       {"basename", "dirname", "extname", "is_absolute", "join", "normalize", "resolve", "resolve_directory",
        "resolve_external_bin"}},
      {"process", {"restart"}},
      {"resources", {"close"}},
      {"tray",
       {"get_by_id", "new", "remove_by_id", "set_icon", "set_icon_as_template", "set_icon_templated",
        "set_icon_with_as_template", "set_menu", "set_native_icon", "set_show_menu_on_left_click",
        "set_show_menu_on_right_click", "set_temp_dir_path", "set_title", "set_tooltip", "set_visible", "show_menu"}},
      {"updater", {"check", "download", "download_and_install", "install"}},
      {"webview", {"get_all_webviews", "internal_toggle_devtools", "webview_position", "webview_size"}},
      {"window",
       {"activity_name",
        "available_monitors",
        "close",
        "current_monitor",
        "cursor_position",
        "get_all_windows",
        "inner_position",
        "inner_size",
        "internal_toggle_maximize",
        "is_always_on_top",
        "is_closable",
        "is_decorated",
        "is_enabled",
        "is_focused",
        "is_fullscreen",
        "is_maximizable",
        "is_maximized",
        "is_minimizable",
        "is_minimized",
        "is_resizable",
        "is_visible",
        "minimize",
        "monitor_from_point",
        "outer_position",
        "outer_size",
        "primary_monitor",
        "scale_factor",
        "scene_identifier",
        "start_dragging",
        "theme",
        "title",
        "toggle_maximize"}},
  };
  return granted;
}

TEST(AccessRules, GrantsTheHundredAndEightKeys) {
  // A second, independent count per module, which adds up to 108. Granting a new command means
  // changing the list above, this count and the total.
  const std::map<std::string, std::size_t> counts{
      {"app", 8},     {"deep-link", 1}, {"event", 4}, {"image", 5},   {"menu", 22},   {"opener", 1}, {"path", 9},
      {"process", 1}, {"resources", 1}, {"tray", 16}, {"updater", 4}, {"webview", 4}, {"window", 32}};
  Names expected;
  for (const auto& [module, commands] : granted_by_module()) {
    EXPECT_EQ(commands.size(), counts.at(module)) << module;
    // Builds the lookup key in its final form, for example "plugin:opener|open_url". No "core:"
    // appears in it.
    for (const std::string& c : commands) expected.push_back("plugin:" + module + "|" + c);
  }
  ASSERT_EQ(expected.size(), 108u);

  harbor::acl::ResolvedAccessRules rules = quorvane::build_resolved_access_rules();
  Names keys;
  for (const auto& [key, grants] : rules.allowed_command_map) keys.push_back(key);
  EXPECT_EQ(keys, expected);  // also the byte order of the map
  // Commands that are not granted are simply missing from the allowed map; none is listed as
  // denied.
  EXPECT_TRUE(rules.denied_command_map.empty());
  EXPECT_TRUE(rules.global_scope_table.empty());
  EXPECT_FALSE(rules.has_app_manifest);
}

TEST(AccessRules, FiveGrantsPerKeyInOriginOrder) {
  const Names origins = quorvane::remote_origin_patterns();
  // Fixes the size before the indexed reads below, and accounts for four of the five grants per
  // key checked later.
  ASSERT_EQ(origins.size(), 4u);
  // For the first two patterns just the ending is fixed here; the two local development addresses
  // are compared in full.
  EXPECT_TRUE(origins[0].ends_with("/*"));
  EXPECT_TRUE(origins[1].ends_with("/*"));
  EXPECT_EQ(origins[2], "http://app.localhost:3000/*");
  EXPECT_EQ(origins[3], "http://localhost:3000/*");

  harbor::acl::ResolvedAccessRules rules = quorvane::build_resolved_access_rules();
  for (const auto& [key, grants] : rules.allowed_command_map) {
    // One grant for local content and one for each of the four remote patterns. The loop below
    // indexes up to 4, so the size has to be right before it runs.
    ASSERT_EQ(grants.size(), 5u) << key;
    EXPECT_TRUE(grants[0].origin.is_local()) << key;
    for (std::size_t i = 1; i < 5; ++i) {
      // A local grant has no remote pattern to read, so this must stop the test before the next
      // line dereferences it.
      ASSERT_FALSE(grants[i].origin.is_local()) << key;
      // The local grant takes slot 0, which shifts the remote ones by one: grant 1 belongs to
      // origin 0 and grant 4 to origin 3.
      EXPECT_EQ(grants[i].origin.remote->source(), origins[i - 1]) << key;
    }
    for (const auto& g : grants) {
      // Grants are bound to the window labelled "main" and name no web views, so a second window
      // with another label would not match this pattern.
      ASSERT_EQ(g.windows.size(), 1u) << key;
      EXPECT_EQ(g.windows[0].source(), "main");
      EXPECT_TRUE(g.webviews.empty());
      // Just the command that opens addresses carries a scope, under id 1; for other keys the id
      // must be absent, not zero.
      EXPECT_EQ(g.command_scope_id, key == "plugin:opener|open_url" ? std::optional<std::uint64_t>(1) : std::nullopt)
          << key;
    }
  }
  ASSERT_EQ(rules.command_scope_table.size(), 1u);
  // The id is the one that the open_url grants carry, so the two have to change together.
  const harbor::acl::CommandScopeValues& scope = rules.command_scope_table.at(1);
  ASSERT_EQ(scope.allow.size(), 4u);
  // The addresses that may be opened are the application's own origin patterns, in the same order,
  // and not the wider mailto, tel, http and https entries of the opener's manifest.
  for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(scope.allow[i], harbor::JsonValue({{"url", origins[i]}}));
  EXPECT_TRUE(scope.deny.empty());
}

// Commands with a manifest entry but no grant: exactly the manifest's commands minus the
// granted list above (47 window, 14 web view, 10 app, ...).
TEST(AccessRules, EveryOtherManifestCommandIsUngranted) {
  harbor::acl::ResolvedAccessRules rules = quorvane::build_resolved_access_rules();
  std::map<std::string, std::size_t> ungranted;
  for (const auto& [key, m] : manifests()) {
    // Turns a manifest key into the module name used in rule keys by cutting the five characters
    // of "core:", so "core:window" becomes "window". Plain "core" stays as it is and adds nothing,
    // since it has no permissions.
    std::string word = key.starts_with("core:") ? key.substr(5) : key;
    for (const auto& [name, p] : m.permissions) {
      // The allow half alone is enough, because the pairs were shown to match. The second
      // condition passes over "allow-default-urls", whose empty command list would make the next
      // line read out of range.
      if (!name.starts_with("allow-") || p.allowed_command_map.empty()) continue;
      const std::string& command = p.allowed_command_map[0];
      // A module without grants gets an empty list, so its commands count as ungranted. The
      // conditional produces a temporary, and binding it to a const reference keeps it alive for
      // the rest of the loop body.
      const Names& granted = granted_by_module().count(word) ? granted_by_module().at(word) : Names{};
      bool is_granted = std::find(granted.begin(), granted.end(), command) != granted.end();
      // Works in both directions: a granted command must be in the rules, and one that is not
      // granted must be missing from them.
      EXPECT_EQ(rules.allowed_command_map.contains("plugin:" + word + "|" + command), is_granted) << command;
      if (!is_granted) ++ungranted[word];
    }
  }
  // The manifest's commands minus the granted ones: 158 permissions are 79 commands, less 32
  // granted leaves 47. Likewise the web view has 18 less 4, the app 18 less 8, and the opener 3
  // less 1.
  EXPECT_EQ(ungranted["window"], 47u);
  EXPECT_EQ(ungranted["webview"], 14u);
  EXPECT_EQ(ungranted["app"], 10u);
  EXPECT_EQ(ungranted["deep-link"], 3u);
  EXPECT_EQ(ungranted["opener"], 2u);
  EXPECT_EQ(ungranted["process"], 1u);
}

}  // namespace

namespace {

TEST(AccessRules, AnOriginThatDoesNotParseStopsTheBuild) {
  // Starts from the real patterns and spoils one of them, so the rest of the list cannot be the
  // cause of the stop.
  std::vector<std::string> origins = quorvane::remote_origin_patterns();
  // The brace is opened and not closed, which the pattern parser has to refuse.
  origins[1] = "https://staging.{/*";
  // Capturing must begin before the call that throws, since the diagnostic is written to stderr on
  // the way out and is not read from the exception.
  testing::internal::CaptureStderr();
  EXPECT_THROW(quorvane::build_resolved_access_rules(origins), harbor::FatalStop);
  std::string diagnostic = testing::internal::GetCapturedStderr();
  // The message has to quote the offending pattern, so that whoever edits the list can tell which
  // of the four is wrong.
  EXPECT_NE(diagnostic.find("origin pattern \"https://staging.{/*\""), std::string::npos) << diagnostic;
}

}  // namespace
