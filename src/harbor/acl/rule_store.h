// The access-rule store: manifests, resolved rules, and the decision every bridge call asks.
// (Interface fixed for the bridge; the access-control work fills in the model and data.)
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "harbor/runtime/json.h"
#include "harbor/support/result.h"
#include "harbor/support/url.h"

namespace harbor::acl {

/// Where a call comes from: the application's own pages, or a remote page with its URL.
struct ExecutionOrigin {
  bool local = true;
  std::optional<support::Url> url;  // set for remote calls
  static ExecutionOrigin make_local() { return {}; }
  static ExecutionOrigin make_remote(support::Url page) { return {false, std::move(page)}; }
};

struct CommandGrant;  // defined by the access model

/// Scope lists of a call, decoded into the command's entry type (JSON here).
struct CollectedScope {
  std::vector<JsonValue> allow;
  std::vector<JsonValue> deny;
};

class AccessRuleStore;

/// What the bridge needs to classify a page as local or remote.
struct OriginContext {
  std::string asset_protocol = "harbor";        // framework protocol name
  bool use_https_scheme = false;
  std::optional<support::Url> base_url;          // the front-end URL when it is a URL
  std::vector<std::string> custom_protocols;    // registered with the web view
};

/// Local or remote, tested in the fixed order (asset protocol, base URL, custom protocol).
/// On Linux custom protocols are reached as N://localhost/ and count as local too.
ExecutionOrigin classify_page_url(const support::Url& page, const OriginContext& context);

}  // namespace harbor::acl
