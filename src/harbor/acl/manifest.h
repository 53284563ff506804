// Access manifests: each command module's permissions and permission sets.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "harbor/shared/json.h"

namespace harbor::acl {

/// A named access rule of one module: the commands it allows or denies, and scope values.
struct Permission {
  std::string identifier;  // the permission's key in its manifest
  std::optional<std::string> description;
  std::vector<std::string> allowed_command_map;
  std::vector<std::string> denied_command_map;
  std::optional<std::vector<JsonValue>> allowed_scope_entries;
  std::optional<std::vector<JsonValue>> denied_scope_entries;
  std::optional<std::vector<std::string>> platforms;
  std::optional<std::uint64_t> version;  // never 0 when present
  friend bool operator==(const Permission&, const Permission&) = default;
};

/// A named list of permission identifiers, in stored order (bare names inside the
/// manifest, "key:name" for other manifests).
struct PermissionSet {
  std::string identifier;
  std::string description;
  std::vector<std::string> permissions;
  friend bool operator==(const PermissionSet&, const PermissionSet&) = default;
};

// Sorted maps; std::string compares byte by byte (as unsigned char).
using PermissionMap = std::map<std::string, Permission, std::less<>>;
using PermissionSetMap = std::map<std::string, PermissionSet, std::less<>>;

struct AccessManifest {
  std::optional<PermissionSet> default_set;
  PermissionMap permissions;
  PermissionSetMap named_sets;
  std::optional<JsonValue> scope_entry_schema;
  friend bool operator==(const AccessManifest&, const AccessManifest&) = default;
};

/// Manifest key ("core", "core:window", "opener", ...) to its manifest.
using ManifestTable = std::map<std::string, AccessManifest, std::less<>>;

/// Prefix of a permission name that allows commands, and of one that denies them.
inline constexpr std::string_view kAllowPrefix = "allow-";
inline constexpr std::string_view kDenyPrefix = "deny-";

void insert_permission(PermissionMap& permissions, std::string name, Permission permission);
void insert_manifest(ManifestTable& table, std::string key, AccessManifest manifest);

}  // namespace harbor::acl
