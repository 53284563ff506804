/*
 * Adds entries to the manifest maps by moving key and value in; an entry already under that key is
 * replaced.
 */
#include "harbor/acl/manifest.h"

namespace harbor::acl {

void insert_permission(PermissionMap& permissions, std::string name, Permission permission) {
  permissions.insert_or_assign(std::move(name), std::move(permission));
}

void insert_manifest(ManifestTable& table, std::string key, AccessManifest manifest) {
  table.insert_or_assign(std::move(key), std::move(manifest));
}

}  // namespace harbor::acl
