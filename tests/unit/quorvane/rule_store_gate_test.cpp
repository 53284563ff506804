// The access gate the client really runs: the application's own context and rules, the
// backend's form of the custom-protocol addresses. Loopback servers on *.localhost names are
// remote pages of no allowed origin, whatever their port.
#include <gtest/gtest.h>

#include "harbor/bridge/bridge.h"
#include "harbor/platform/protocol_address.h"
#include "quorvane/context/build_context.h"

namespace {

namespace bridge = harbor::bridge;
using harbor::support::Url;

struct GateCase {
  std::string page;
  bool local;
  bool granted;
};

TEST(RuleStoreGate, ClassifiesAndDecidesWithTheApplicationsRules) {
  const harbor::ApplicationContext context = quorvane::build_application_context({});
  const auto gate = bridge::make_rule_store_gate(context);
  const auto form = harbor::platform::protocol_address_form(false);
  const bool scheme_form = form.prefix.empty();  // N://localhost/ (WebKitGTK)
  const std::string production = context.config.build.frontend_dist->url.href();

  const std::vector<GateCase> cases = {
      {form.address("harbor") + "index.html", true, true},
      {form.address("ipc"), true, true},
      {production + "any/path?x=1", true, true},
      {"http://localhost:3000/anything", false, true},
      {"http://app.localhost:3000/", false, true},
      {"http://harbor.localhost:3000/", false, false},
      {"http://harbor.localhost:8080/index.html", false, false},
      {"http://ipc.localhost:4321/", false, false},
      {"http://localhost:3001/", false, false},
      {scheme_form ? "http://harbor.localhost/" : "harbor://localhost/", false, false},
      {scheme_form ? "http://ipc.localhost/" : "ipc://localhost/", false, false},
      {scheme_form ? "harbor://localhost:8080/" : "https://harbor.localhost/", false, false},
  };
  for (const GateCase& c : cases) {
    auto page = Url::parse(c.page);
    ASSERT_TRUE(page.ok()) << c.page;
    const harbor::acl::ExecutionOrigin origin = gate->classify(*page);
    EXPECT_EQ(origin.local, c.local) << c.page;
    const bridge::AccessDecision decision = gate->decide("plugin:app|version", "main", "main", origin);
    EXPECT_EQ(decision.grants != nullptr, c.granted) << c.page;
    EXPECT_FALSE(decision.has_app_manifest);
  }
}

// The gate decides for the label its reader gives at decision time, and says which one.
TEST(RuleStoreGate, DecidesForTheLabelReadAtDecisionTime) {
  const harbor::ApplicationContext context = quorvane::build_application_context({});
  const auto gate = bridge::make_rule_store_gate(context);
  const harbor::acl::ExecutionOrigin local = harbor::acl::ExecutionOrigin::make_local();
  for (const auto& [label, granted] : {std::pair{"main", true}, std::pair{"Main", false}, std::pair{"", false}}) {
    int reads = 0;
    const bridge::AccessDecision decision = gate->decide_reading_label(
        "plugin:app|version", [&] { ++reads; return std::string(label); }, "main", local);
    EXPECT_EQ(reads, 1);
    EXPECT_EQ(decision.window_label, label);
    EXPECT_EQ(decision.grants != nullptr, granted) << label;
  }
}

}  // namespace
