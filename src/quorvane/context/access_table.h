// The access data of the application, in one place: each command module's commands, its
// default permission set, and the capability that grants the allowed pages their
// commands. The manifests, the 371 permissions and the 108 granted keys are generated
// from these tables (access_rules.cpp); the checks below hold the figures fixed.
#pragma once

#include <algorithm>
#include <cstddef>
#include <span>
#include <string_view>

namespace quorvane::access_table {

using Names = std::span<const std::string_view>;

/// A permission outside the allow-/deny- pair of a command: names no command and allows
/// scope entries {member: value} for each value.
struct ScopePermission {
  std::string_view name;
  std::string_view member;
  Names allowed_values;
};

struct ModuleAccess {
  std::string_view manifest_key;  // "core:window", "opener"
  std::string_view module_word;   // in command keys: "window", "opener"; empty for "core"
  Names commands;                 // byte order
  Names default_set;              // stored order; bare names, or "key:name" of another manifest
  std::span<const ScopePermission> scope_permissions = {};
};

// --- Commands and default sets -------------------------------------------------------

inline constexpr std::string_view kCoreDefault[] = {
    "core:path:default",  "core:event:default",     "core:window:default", "core:webview:default", "core:app:default",
    "core:image:default", "core:resources:default", "core:menu:default",   "core:tray:default"};

inline constexpr std::string_view kAppCommands[] = {"app_hide",
                                                    "app_show",
                                                    "bundle_type",
                                                    "default_window_icon",
                                                    "exit",
                                                    "fetch_data_store_identifiers",
                                                    "fetch_profile_identifiers",
                                                    "harbor_version",
                                                    "identifier",
                                                    "name",
                                                    "register_listener",
                                                    "remove_data_store",
                                                    "remove_listener",
                                                    "remove_profile",
                                                    "set_app_theme",
                                                    "set_dock_visibility",
                                                    "supports_multiple_windows",
                                                    "version"};
inline constexpr std::string_view kAppDefault[] = {"allow-version",         "allow-name",
                                                   "allow-harbor-version",  "allow-identifier",
                                                   "allow-bundle-type",     "allow-register-listener",
                                                   "allow-remove-listener", "allow-supports-multiple-windows"};

inline constexpr std::string_view kEventCommands[] = {"emit", "emit_to", "listen", "unlisten"};
inline constexpr std::string_view kEventDefault[] = {"allow-listen", "allow-unlisten", "allow-emit", "allow-emit-to"};

inline constexpr std::string_view kImageCommands[] = {"from_bytes", "from_path", "new", "rgba", "size"};
inline constexpr std::string_view kImageDefault[] = {"allow-new", "allow-from-bytes", "allow-from-path", "allow-rgba",
                                                     "allow-size"};

inline constexpr std::string_view kMenuCommands[] = {"append",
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
                                                     "text"};
inline constexpr std::string_view kMenuDefault[] = {"allow-new",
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
                                                    "allow-set-icon"};

inline constexpr std::string_view kPathCommands[] = {
    "basename",  "dirname", "extname",           "is_absolute",         "join",
    "normalize", "resolve", "resolve_directory", "resolve_external_bin"};
inline constexpr std::string_view kPathDefault[] = {"allow-resolve-directory",
                                                    "allow-resolve-external-bin",
                                                    "allow-resolve",
                                                    "allow-normalize",
                                                    "allow-join",
                                                    "allow-dirname",
                                                    "allow-extname",
                                                    "allow-basename",
                                                    "allow-is-absolute"};

inline constexpr std::string_view kResourcesCommands[] = {"close"};
inline constexpr std::string_view kResourcesDefault[] = {"allow-close"};

inline constexpr std::string_view kTrayCommands[] = {"get_by_id",
                                                     "new",
                                                     "remove_by_id",
                                                     "set_icon",
                                                     "set_icon_as_template",
                                                     "set_icon_templated",
                                                     "set_icon_with_as_template",
                                                     "set_menu",
                                                     "set_native_icon",
                                                     "set_show_menu_on_left_click",
                                                     "set_show_menu_on_right_click",
                                                     "set_temp_dir_path",
                                                     "set_title",
                                                     "set_tooltip",
                                                     "set_visible",
                                                     "show_menu"};
inline constexpr std::string_view kTrayDefault[] = {"allow-new",
                                                    "allow-get-by-id",
                                                    "allow-remove-by-id",
                                                    "allow-set-icon",
                                                    "allow-set-menu",
                                                    "allow-set-tooltip",
                                                    "allow-set-title",
                                                    "allow-set-visible",
                                                    "allow-set-temp-dir-path",
                                                    "allow-set-icon-templated",
                                                    "allow-set-native-icon",
                                                    "allow-set-show-menu-on-left-click",
                                                    "allow-set-show-menu-on-right-click",
                                                    "allow-show-menu",
                                                    "allow-set-icon-as-template",
                                                    "allow-set-icon-with-as-template"};

inline constexpr std::string_view kWebviewCommands[] = {"clear_all_browsing_data",
                                                        "create_webview",
                                                        "create_webview_window",
                                                        "get_all_webviews",
                                                        "internal_toggle_devtools",
                                                        "print",
                                                        "reparent",
                                                        "set_webview_auto_resize",
                                                        "set_webview_background_color",
                                                        "set_webview_focus",
                                                        "set_webview_position",
                                                        "set_webview_size",
                                                        "set_webview_zoom",
                                                        "webview_close",
                                                        "webview_hide",
                                                        "webview_position",
                                                        "webview_show",
                                                        "webview_size"};
inline constexpr std::string_view kWebviewDefault[] = {"allow-get-all-webviews", "allow-webview-position",
                                                       "allow-webview-size", "allow-internal-toggle-devtools"};

inline constexpr std::string_view kWindowCommands[] = {"activity_name",
                                                       "available_monitors",
                                                       "center",
                                                       "close",
                                                       "create",
                                                       "current_monitor",
                                                       "cursor_position",
                                                       "destroy",
                                                       "get_all_windows",
                                                       "hide",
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
                                                       "maximize",
                                                       "minimize",
                                                       "monitor_from_point",
                                                       "outer_position",
                                                       "outer_size",
                                                       "primary_monitor",
                                                       "request_user_attention",
                                                       "scale_factor",
                                                       "scene_identifier",
                                                       "set_always_on_bottom",
                                                       "set_always_on_top",
                                                       "set_background_color",
                                                       "set_badge_count",
                                                       "set_badge_label",
                                                       "set_closable",
                                                       "set_content_protected",
                                                       "set_cursor_grab",
                                                       "set_cursor_icon",
                                                       "set_cursor_position",
                                                       "set_cursor_visible",
                                                       "set_decorations",
                                                       "set_effects",
                                                       "set_enabled",
                                                       "set_focus",
                                                       "set_focusable",
                                                       "set_fullscreen",
                                                       "set_fullscreen_on_monitor",
                                                       "set_icon",
                                                       "set_ignore_cursor_events",
                                                       "set_max_size",
                                                       "set_maximizable",
                                                       "set_min_size",
                                                       "set_minimizable",
                                                       "set_overlay_icon",
                                                       "set_position",
                                                       "set_progress_bar",
                                                       "set_resizable",
                                                       "set_shadow",
                                                       "set_simple_fullscreen",
                                                       "set_size",
                                                       "set_size_constraints",
                                                       "set_skip_taskbar",
                                                       "set_theme",
                                                       "set_title",
                                                       "set_title_bar_style",
                                                       "set_visible_on_all_workspaces",
                                                       "show",
                                                       "start_dragging",
                                                       "start_resize_dragging",
                                                       "theme",
                                                       "title",
                                                       "toggle_maximize",
                                                       "unmaximize",
                                                       "unminimize"};
inline constexpr std::string_view kWindowDefault[] = {"allow-get-all-windows",    "allow-scale-factor",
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
                                                      "allow-scene-identifier",   "allow-internal-toggle-maximize"};

inline constexpr std::string_view kDeepLinkCommands[] = {"get_current", "is_registered", "register", "unregister"};
inline constexpr std::string_view kDeepLinkDefault[] = {"allow-get-current"};

inline constexpr std::string_view kOpenerCommands[] = {"open_path", "open_url", "reveal_item_in_dir"};
inline constexpr std::string_view kOpenerDefault[] = {"allow-open-url", "allow-reveal-item-in-dir",
                                                      "allow-default-urls"};
inline constexpr std::string_view kOpenerDefaultUrls[] = {"mailto:*", "tel:*", "http://*", "https://*"};
inline constexpr ScopePermission kOpenerScopePermissions[] = {{"allow-default-urls", "url", kOpenerDefaultUrls}};

inline constexpr std::string_view kProcessCommands[] = {"exit", "restart"};
inline constexpr std::string_view kProcessDefault[] = {"allow-exit", "allow-restart"};

inline constexpr std::string_view kUpdaterCommands[] = {"check", "download", "download_and_install", "install"};
inline constexpr std::string_view kUpdaterDefault[] = {"allow-check", "allow-download", "allow-install",
                                                       "allow-download-and-install"};

/// The 14 manifests, in byte order of their keys (the order they are inserted in).
inline constexpr ModuleAccess kModules[] = {
    {"core", "", {}, kCoreDefault},
    {"core:app", "app", kAppCommands, kAppDefault},
    {"core:event", "event", kEventCommands, kEventDefault},
    {"core:image", "image", kImageCommands, kImageDefault},
    {"core:menu", "menu", kMenuCommands, kMenuDefault},
    {"core:path", "path", kPathCommands, kPathDefault},
    {"core:resources", "resources", kResourcesCommands, kResourcesDefault},
    {"core:tray", "tray", kTrayCommands, kTrayDefault},
    {"core:webview", "webview", kWebviewCommands, kWebviewDefault},
    {"core:window", "window", kWindowCommands, kWindowDefault},
    {"deep-link", "deep-link", kDeepLinkCommands, kDeepLinkDefault},
    {"opener", "opener", kOpenerCommands, kOpenerDefault, kOpenerScopePermissions},
    {"process", "process", kProcessCommands, kProcessDefault},
    {"updater", "updater", kUpdaterCommands, kUpdaterDefault},
};

// --- The capability ------------------------------------------------------------------

/// A permission the capability grants; with `origin_scope` its commands also get a
/// command scope of {"url": pattern} for each remote origin pattern, in origin order.
struct CapabilityPermission {
  std::string_view identifier;
  bool origin_scope = false;
};

inline constexpr std::string_view kCapabilityIdentifier = "quorvane-main";
inline constexpr std::string_view kCapabilityDescription = "The Quorvane web application's commands in the main window";
inline constexpr std::string_view kCapabilityWindows[] = {"main"};
inline constexpr bool kCapabilityLocal = true;
/// Remote origins after the production and the staging origin (which are build settings).
inline constexpr std::string_view kDevelopmentOrigins[] = {"http://app.localhost:3000/*", "http://localhost:3000/*"};
inline constexpr CapabilityPermission kCapabilityPermissions[] = {
    {"core:default"},
    {"core:window:allow-close"},
    {"core:window:allow-minimize"},
    {"core:window:allow-start-dragging"},
    {"core:window:allow-toggle-maximize"},
    {"deep-link:default"},
    {"opener:allow-open-url", true},
    {"process:allow-restart"},
    {"updater:default"},
};

// --- Resolution, usable at compile time ----------------------------------------------

inline constexpr std::string_view kCommandKeyPrefix = "plugin:";
inline constexpr std::string_view kDefaultSetName = "default";

/// True when `permission` is `prefix` followed by `command` with "_" written as "-".
constexpr bool names_command(std::string_view permission, std::string_view prefix, std::string_view command) {
  if (!permission.starts_with(prefix) || permission.size() != prefix.size() + command.size()) return false;
  for (std::size_t i = 0; i < command.size(); ++i) {
    char expected = command[i] == '_' ? '-' : command[i];
    if (permission[prefix.size() + i] != expected) return false;
  }
  return true;
}

constexpr const ModuleAccess* find_module(std::string_view manifest_key) {
  for (const ModuleAccess& m : kModules)
    if (m.manifest_key == manifest_key) return &m;
  return nullptr;
}

/// Splits "key:name" at its last colon.
struct QualifiedName {
  std::string_view key, name;
};
constexpr QualifiedName split_identifier(std::string_view identifier) {
  std::size_t colon = identifier.rfind(':');
  if (colon == std::string_view::npos) return {{}, identifier};
  return {identifier.substr(0, colon), identifier.substr(colon + 1)};
}

constexpr bool is_scope_permission(const ModuleAccess& m, std::string_view name) {
  for (const ScopePermission& p : m.scope_permissions)
    if (p.name == name) return true;
  return false;
}

/// Does permission (or set) `name` of manifest `owner` allow `command` of `module`?
constexpr bool allows(const ModuleAccess& owner, std::string_view name, const ModuleAccess& module,
                      std::string_view command) {
  if (name == kDefaultSetName) {
    for (std::string_view entry : owner.default_set) {
      QualifiedName q = split_identifier(entry);
      const ModuleAccess* entry_owner = q.key.empty() ? &owner : find_module(q.key);
      if (entry_owner != nullptr && allows(*entry_owner, q.name, module, command)) return true;
    }
    return false;
  }
  return owner.manifest_key == module.manifest_key && names_command(name, "allow-", command);
}

constexpr bool capability_permission_allows(const CapabilityPermission& p, const ModuleAccess& module,
                                            std::string_view command) {
  QualifiedName q = split_identifier(p.identifier);
  const ModuleAccess* owner = find_module(q.key);
  return owner != nullptr && allows(*owner, q.name, module, command);
}

constexpr bool is_granted(const ModuleAccess& module, std::string_view command) {
  for (const CapabilityPermission& p : kCapabilityPermissions)
    if (capability_permission_allows(p, module, command)) return true;
  return false;
}

constexpr std::size_t granted_count(std::string_view manifest_key) {
  const ModuleAccess* m = find_module(manifest_key);
  std::size_t n = 0;
  if (m != nullptr)
    for (std::string_view c : m->commands) n += is_granted(*m, c) ? 1 : 0;
  return n;
}

constexpr std::size_t granted_count() {
  std::size_t n = 0;
  for (const ModuleAccess& m : kModules) n += granted_count(m.manifest_key);
  return n;
}

constexpr std::size_t permission_count(const ModuleAccess& m) {
  return 2 * m.commands.size() + m.scope_permissions.size();
}

constexpr std::size_t permission_count() {
  std::size_t n = 0;
  for (const ModuleAccess& m : kModules) n += permission_count(m);
  return n;
}

constexpr std::size_t command_count(std::string_view manifest_key) {
  const ModuleAccess* m = find_module(manifest_key);
  return m == nullptr ? 0 : m->commands.size();
}

/// Does `name` name a permission or set of `owner` (allow-/deny- of a command, a scope
/// permission, or "default")?
constexpr bool defines(const ModuleAccess& owner, std::string_view name) {
  if (name == kDefaultSetName) return true;
  if (is_scope_permission(owner, name)) return true;
  for (std::string_view c : owner.commands)
    if (names_command(name, "allow-", c) || names_command(name, "deny-", c)) return true;
  return false;
}

constexpr bool resolves(std::string_view identifier, const ModuleAccess& context) {
  QualifiedName q = split_identifier(identifier);
  const ModuleAccess* owner = q.key.empty() ? &context : find_module(q.key);
  return owner != nullptr && defines(*owner, q.name);
}

/// Every table is sorted and names only permissions that exist.
constexpr bool tables_are_consistent() {
  for (std::size_t i = 1; i < std::size(kModules); ++i)
    if (!(kModules[i - 1].manifest_key < kModules[i].manifest_key)) return false;
  for (const ModuleAccess& m : kModules) {
    for (std::size_t i = 1; i < m.commands.size(); ++i)
      if (!(m.commands[i - 1] < m.commands[i])) return false;
    for (std::string_view entry : m.default_set)
      if (!resolves(entry, m)) return false;
  }
  for (const CapabilityPermission& p : kCapabilityPermissions)
    if (split_identifier(p.identifier).key.empty() || !resolves(p.identifier, kModules[0])) return false;
  return true;
}

static_assert(tables_are_consistent(), "sorted tables naming only defined permissions");
static_assert(std::size(kModules) == 14);
static_assert(permission_count() == 371);
static_assert(permission_count(*find_module("core")) == 0);
static_assert(permission_count(*find_module("core:window")) == 158);
static_assert(permission_count(*find_module("opener")) == 7);
static_assert(command_count("core:app") == 18 && command_count("core:event") == 4 && command_count("core:image") == 5 &&
              command_count("core:menu") == 22 && command_count("core:path") == 9 &&
              command_count("core:resources") == 1 && command_count("core:tray") == 16 &&
              command_count("core:webview") == 18 && command_count("core:window") == 79 &&
              command_count("deep-link") == 4 && command_count("opener") == 3 && command_count("process") == 2 &&
              command_count("updater") == 4);
static_assert(std::size(kCoreDefault) == 9 && std::size(kAppDefault) == 8 && std::size(kEventDefault) == 4 &&
              std::size(kImageDefault) == 5 && std::size(kMenuDefault) == 22 && std::size(kPathDefault) == 9 &&
              std::size(kResourcesDefault) == 1 && std::size(kTrayDefault) == 16 && std::size(kWebviewDefault) == 4 &&
              std::size(kWindowDefault) == 28 && std::size(kDeepLinkDefault) == 1 && std::size(kOpenerDefault) == 3 &&
              std::size(kProcessDefault) == 2 && std::size(kUpdaterDefault) == 4);
static_assert(granted_count() == 108);
static_assert(granted_count("core:app") == 8 && granted_count("deep-link") == 1 && granted_count("core:event") == 4 &&
              granted_count("core:image") == 5 && granted_count("core:menu") == 22 && granted_count("opener") == 1 &&
              granted_count("core:path") == 9 && granted_count("process") == 1 &&
              granted_count("core:resources") == 1 && granted_count("core:tray") == 16 &&
              granted_count("updater") == 4 && granted_count("core:webview") == 4 &&
              granted_count("core:window") == 32);

}  // namespace quorvane::access_table
