// Resolved access rules: which command may be called from which origin and window,
// with which scope values.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "harbor/acl/origin_pattern.h"
#include "harbor/shared/json.h"
#include "harbor/support/glob.h"

namespace harbor::acl {

using support::WindowGlob;

/// The origin a grant asks of the calling page: local, or remote matching a pattern.
struct GrantOrigin {
  std::optional<RemoteOriginPattern> remote;  // empty for local
  bool is_local() const { return !remote.has_value(); }
  static GrantOrigin make_local() { return {}; }
  static GrantOrigin make_remote(RemoteOriginPattern pattern) { return {std::move(pattern)}; }
};

/// One way in which a command may be called. Copies share the compiled patterns.
struct CommandGrant {
  GrantOrigin origin;
  std::vector<WindowGlob> windows;   // matched against the calling window's label
  std::vector<WindowGlob> webviews;  // matched against the calling web view's label
  std::optional<std::uint64_t> command_scope_id;
};

/// Scope entries allowed and denied, as written in the rules.
struct CommandScopeValues {
  std::vector<JsonValue> allow;
  std::vector<JsonValue> deny;
  friend bool operator==(const CommandScopeValues&, const CommandScopeValues&) = default;
};

/// "plugin:<module>|<command>" (or an application command) to its grants.
using CommandGrantMap = std::map<std::string, std::vector<CommandGrant>, std::less<>>;
using CommandScopeTable = std::map<std::uint64_t, CommandScopeValues>;
/// Module key (module word, or kAppAclKey) to the module's global scope.
using GlobalScopeTable = std::map<std::string, CommandScopeValues, std::less<>>;

/// Key of the application's own commands (those without the "plugin:" prefix).
inline constexpr std::string_view kAppAclKey = "__app-acl__";

struct ResolvedAccessRules {
  bool has_app_manifest = false;
  CommandGrantMap allowed_command_map;
  CommandGrantMap denied_command_map;
  CommandScopeTable command_scope_table;
  GlobalScopeTable global_scope_table;
};

/// Appends `grants` to those stored under `key`.
void insert_command_grant(CommandGrantMap& map, std::string key, std::vector<CommandGrant> grants);
void insert_command_scope(CommandScopeTable& table, std::uint64_t id, CommandScopeValues values);

}  // namespace harbor::acl
