// The access gate of a running application: its AccessRuleStore and front-end location.
#include "harbor/acl/rule_store.h"
#include "harbor/bridge/bridge.h"
#include "harbor/bridge/names.h"
#include "harbor/platform/protocol_address.h"

namespace harbor::bridge {

namespace {

class RuleStoreGate final : public AccessGate {
 public:
  explicit RuleStoreGate(const ApplicationContext& context) : m_store(context.access_rules) {
    m_origins.asset_protocol = std::string(kAssetProtocol);
    m_origins.use_https_scheme = false;
    m_origins.protocol_form = platform::protocol_address_form(false).prefix.empty() ? acl::ProtocolForm::scheme_localhost
                                                                                  : acl::ProtocolForm::localhost_subdomain;
    if (context.config.build.frontend_dist) m_origins.base_url = context.config.build.frontend_dist->url;
    m_origins.custom_protocols = {std::string(kAssetProtocol), std::string(kBridgeProtocol)};
  }

  acl::ExecutionOrigin classify(const support::Url& page) const override { return acl::classify_page_url(page, m_origins); }

  AccessDecision decide(std::string_view key, std::string_view window_label, std::string_view webview_label,
                        const acl::ExecutionOrigin& origin) const override {
    // Without a store nothing is granted.
    if (!m_store) return {};
    return decision_of({std::string(window_label), m_store->resolve_command_access(key, window_label, webview_label, origin)});
  }

  AccessDecision decide_reading_label(std::string_view key, const acl::WindowLabelReader& read_window_label,
                                      std::string_view webview_label, const acl::ExecutionOrigin& origin) const override {
    if (!m_store) return AccessGate::decide_reading_label(key, read_window_label, webview_label, origin);
    return decision_of(m_store->resolve_command_access(key, read_window_label, webview_label, origin));
  }

 private:
  AccessDecision decision_of(acl::CommandAccess access) const {
    AccessDecision decision;
    if (access.grants)
      decision.grants = std::make_shared<const std::vector<acl::CommandGrant>>(std::move(*access.grants));
    decision.has_app_manifest = m_store->has_app_manifest();
    decision.window_label = std::move(access.window_label);
    return decision;
  }

  std::shared_ptr<acl::AccessRuleStore> m_store;
  acl::OriginContext m_origins;
};

}  // namespace

std::shared_ptr<AccessGate> make_rule_store_gate(const ApplicationContext& context) {
  return std::make_shared<RuleStoreGate>(context);
}

}  // namespace harbor::bridge
