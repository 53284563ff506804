#include "quorvane/context/access_rules.h"

#include <algorithm>
#include <utility>

#include "harbor/shared/fatal.h"
#include "quorvane/context/access_table.h"
#include "quorvane/context/build_settings.h"

namespace quorvane {
namespace {

namespace acl = harbor::acl;
namespace table = access_table;

template <class T>
T expect(harbor::Result<T> result, const std::string& what) {
  if (!result) harbor::fatal_stop("unexpected error result: " + what + ": " + result.error().message);
  return std::move(result).value();
}

/// "https://app.quorvane.com/" -> "https://app.quorvane.com/*": the origin, any path.
std::string any_path_of(std::string_view origin) {
  std::size_t authority = origin.find("://");
  authority = authority == std::string_view::npos ? 0 : authority + 3;
  std::size_t end = origin.find_first_of("/?#", authority);
  return std::string(origin.substr(0, end)) + "/*";
}

// Names a value of the capability in a fatal diagnostic.
std::string capability_value(std::string_view what, std::string_view value) {
  return "capability " + std::string(table::kCapabilityIdentifier) + ": " + std::string(what) + " \"" +
         std::string(value) + "\"";
}

std::string permission_word(std::string_view command) {
  std::string word(command);
  std::replace(word.begin(), word.end(), '_', '-');
  return word;
}

acl::AccessManifest make_manifest(const table::ModuleAccess& module) {
  acl::AccessManifest manifest;
  manifest.default_set = acl::PermissionSet{std::string(table::kDefaultSetName), "", {}};
  for (std::string_view entry : module.default_set) manifest.default_set->permissions.emplace_back(entry);

  std::vector<acl::Permission> permissions;
  for (std::string_view command : module.commands) {
    acl::Permission allow;
    allow.identifier = std::string(acl::kAllowPrefix) + permission_word(command);
    allow.allowed_command_map.emplace_back(command);
    permissions.push_back(std::move(allow));
    acl::Permission deny;
    deny.identifier = std::string(acl::kDenyPrefix) + permission_word(command);
    deny.denied_command_map.emplace_back(command);
    permissions.push_back(std::move(deny));
  }
  for (const table::ScopePermission& scoped : module.scope_permissions) {
    acl::Permission p;
    p.identifier = std::string(scoped.name);
    p.allowed_scope_entries.emplace();
    for (std::string_view value : scoped.allowed_values)
      p.allowed_scope_entries->push_back(harbor::JsonValue{{std::string(scoped.member), std::string(value)}});
    permissions.push_back(std::move(p));
  }
  std::sort(permissions.begin(), permissions.end(),
            [](const acl::Permission& a, const acl::Permission& b) { return a.identifier < b.identifier; });
  for (acl::Permission& p : permissions) {
    std::string name = p.identifier;
    acl::insert_permission(manifest.permissions, std::move(name), std::move(p));
  }
  return manifest;
}

struct GrantedKey {
  std::string key;
  std::optional<std::uint64_t> scope_id;
};

// The capability resolved to command keys (byte order), each with the id of the command
// scope its granting permission carries.
std::vector<GrantedKey> granted_keys() {
  std::vector<GrantedKey> keys;
  for (const table::ModuleAccess& module : table::kModules) {
    for (std::string_view command : module.commands) {
      if (!table::is_granted(module, command)) continue;
      GrantedKey granted{
          std::string(table::kCommandKeyPrefix) + std::string(module.module_word) + "|" + std::string(command),
          std::nullopt};
      std::uint64_t next_scope_id = 1;
      for (const table::CapabilityPermission& p : table::kCapabilityPermissions) {
        if (!p.origin_scope) continue;
        if (table::capability_permission_allows(p, module, command) && !granted.scope_id)
          granted.scope_id = next_scope_id;
        ++next_scope_id;
      }
      keys.push_back(std::move(granted));
    }
  }
  std::sort(keys.begin(), keys.end(), [](const GrantedKey& a, const GrantedKey& b) { return a.key < b.key; });
  return keys;
}

std::vector<acl::WindowGlob> compile_globs(std::span<const std::string_view> globs) {
  std::vector<acl::WindowGlob> compiled;
  for (std::string_view g : globs)
    compiled.push_back(expect(harbor::support::compile_glob_pattern(g), capability_value("window glob", g)));
  return compiled;
}

}  // namespace

std::vector<std::string> remote_origin_patterns() {
  std::vector<std::string> patterns{any_path_of(build_settings::kProductionOrigin),
                                    any_path_of(build_settings::kStagingOrigin)};
  for (std::string_view dev : table::kDevelopmentOrigins) patterns.emplace_back(dev);
  return patterns;
}

acl::ManifestTable build_access_manifests() {
  acl::ManifestTable manifests;
  for (const table::ModuleAccess& module : table::kModules)
    acl::insert_manifest(manifests, std::string(module.manifest_key), make_manifest(module));
  return manifests;
}

acl::ResolvedAccessRules build_resolved_access_rules() { return build_resolved_access_rules(remote_origin_patterns()); }

acl::ResolvedAccessRules build_resolved_access_rules(const std::vector<std::string>& origins) {
  acl::ResolvedAccessRules rules;
  for (GrantedKey& granted : granted_keys()) {
    std::vector<acl::CommandGrant> grants;
    auto add_grant = [&](acl::GrantOrigin origin) {
      acl::CommandGrant grant{std::move(origin), compile_globs(table::kCapabilityWindows), {}, granted.scope_id};
      grants.push_back(std::move(grant));
    };
    if (table::kCapabilityLocal) add_grant(acl::GrantOrigin::make_local());
    for (const std::string& origin : origins)
      add_grant(acl::GrantOrigin::make_remote(
          expect(acl::parse_origin_pattern(origin), capability_value("origin pattern", origin))));
    acl::insert_command_grant(rules.allowed_command_map, std::move(granted.key), std::move(grants));
  }

  std::uint64_t scope_id = 1;
  for (const table::CapabilityPermission& p : table::kCapabilityPermissions) {
    if (!p.origin_scope) continue;
    acl::CommandScopeValues values;
    for (const std::string& origin : origins) values.allow.push_back(harbor::JsonValue{{"url", origin}});
    acl::insert_command_scope(rules.command_scope_table, scope_id++, std::move(values));
  }
  return rules;
}

std::shared_ptr<acl::AccessRuleStore> build_access_rules() {
  acl::ManifestTable manifests = build_access_manifests();
  acl::ResolvedAccessRules rules = build_resolved_access_rules();
  return std::make_shared<acl::AccessRuleStore>(std::move(manifests), std::move(rules));
}

}  // namespace quorvane
