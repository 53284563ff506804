// The access gate of a running application.
#include "harbor/bridge/bridge.h"
#include "harbor/bridge/names.h"

namespace harbor::bridge {

namespace {

// Until the access-rule store can be asked, every page counts as remote and nothing is
// granted: every call is refused.
class RuleStoreGate final : public AccessGate {
 public:
  explicit RuleStoreGate(const ApplicationContext&) {}

  acl::ExecutionOrigin classify(const support::Url& page) const override { return acl::ExecutionOrigin::make_remote(page); }

  AccessDecision decide(std::string_view, std::string_view, std::string_view, const acl::ExecutionOrigin&) const override {
    return {};
  }
};

}  // namespace

std::shared_ptr<AccessGate> make_rule_store_gate(const ApplicationContext& context) {
  return std::make_shared<RuleStoreGate>(context);
}

}  // namespace harbor::bridge
