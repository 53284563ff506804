#include "quorvane/context/access_rules.h"

namespace quorvane {

std::shared_ptr<harbor::acl::AccessRuleStore> build_access_rules() { return nullptr; }

}  // namespace quorvane
