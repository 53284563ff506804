// The application's access manifests and resolved access rules.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "harbor/acl/rule_store.h"
#include "harbor/runtime/config.h"

namespace quorvane {

/// The four remote origin patterns of the capability, in grant order: the production and
/// the staging origin (build settings, any path), then the two development origins.
std::vector<std::string> remote_origin_patterns();

/// The 14 manifests, generated from the access table.
harbor::acl::ManifestTable build_access_manifests();

/// The resolved rules of the capability: 108 keys with five grants each, command scope 1.
/// A pattern or glob that does not compile is a fatal stop.
harbor::acl::ResolvedAccessRules build_resolved_access_rules();
/// The same with other remote origin patterns (in grant order) than the build's.
harbor::acl::ResolvedAccessRules build_resolved_access_rules(const std::vector<std::string>& origins);

/// The access-rule store built from the manifest table and the resolved rules.
std::shared_ptr<harbor::acl::AccessRuleStore> build_access_rules();

}  // namespace quorvane
