// The application's access manifests and resolved access rules.
#pragma once

#include <memory>

#include "harbor/runtime/config.h"

namespace quorvane {

/// The access-rule store built from the manifest table and the granted commands.
/// Until the access-control data is in place this returns no store, and every bridge
/// call is refused for want of rules.
std::shared_ptr<harbor::acl::AccessRuleStore> build_access_rules();

}  // namespace quorvane
