// The access-rule store: manifests, resolved rules, and the decision every bridge call asks.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "harbor/acl/manifest.h"
#include "harbor/acl/resolved_rules.h"
#include "harbor/shared/json.h"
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

/// Scope lists of a call, decoded into the command's entry type (JSON here).
struct CollectedScope {
  std::vector<JsonValue> allow;
  std::vector<JsonValue> deny;
};

/// Reads the calling window's label under that window's own lock.
using WindowLabelReader = std::function<std::string()>;

/// A decision together with the window label it was made for.
struct CommandAccess {
  std::string window_label;
  std::optional<std::vector<CommandGrant>> grants;  // nothing: the call is not allowed
};

/// Turns one scope entry into the command's entry type; an error's text fails the call.
using ScopeEntryDecoder = std::function<Result<JsonValue>(const JsonValue& entry)>;

/// Built once from the manifest table and the resolved rules; read-only afterwards except
/// for the two scope caches. One lock guards all of it.
class AccessRuleStore {
 public:
  AccessRuleStore(ManifestTable manifests, ResolvedAccessRules rules);

  /// The grants of `key` that match the call, or nothing when the call is not allowed.
  /// A denied grant whose origin matches refuses the call when its globs match the
  /// window or web view, or when it names neither windows nor web views.
  std::optional<std::vector<CommandGrant>> resolve_command_access(std::string_view key, std::string_view window_label,
                                                                  std::string_view webview_label,
                                                                  const ExecutionOrigin& origin) const;
  /// The same decision, with the window label read at decision time: the store's lock is
  /// taken first, then `read_window_label` takes the window's, so a label that changes
  /// cannot be decided on in its old form.
  CommandAccess resolve_command_access(std::string_view key, const WindowLabelReader& read_window_label,
                                       std::string_view webview_label, const ExecutionOrigin& origin) const;

  bool has_app_manifest() const;

  /// The command scope of the matching grants, in grant order. Entries stay JSON values;
  /// the overload with a decoder checks or converts each one. Lists are cached per scope id,
  /// `entry_type` and whether a decoder ran, so a collection without a decoder never serves
  /// its unchecked entries to one with a decoder; one entry type must always use the same
  /// decoder.
  Result<CollectedScope> collect_command_scope(const std::vector<CommandGrant>& grants,
                                               std::string_view entry_type) const;
  Result<CollectedScope> collect_command_scope(const std::vector<CommandGrant>& grants, std::string_view entry_type,
                                               const ScopeEntryDecoder& decode) const;

  /// The global scope of a module (its module word, or kAppAclKey); empty without an entry.
  Result<CollectedScope> collect_global_scope(std::string_view module_key, std::string_view entry_type) const;
  Result<CollectedScope> collect_global_scope(std::string_view module_key, std::string_view entry_type,
                                              const ScopeEntryDecoder& decode) const;

  // Read-only views of the tables (never changed after construction).
  const ManifestTable& manifests() const { return m_manifests; }
  const CommandGrantMap& allowed_command_map() const { return m_allowed; }
  const CommandGrantMap& denied_command_map() const { return m_denied; }
  const CommandScopeTable& command_scope_table() const { return m_command_scopes; }
  const GlobalScopeTable& global_scope_table() const { return m_global_scopes; }

 private:
  // The lists of one scope, per entry type: as stored, and as a decoder gave them.
  struct ScopeCacheSlot {
    std::map<std::string, CollectedScope, std::less<>> raw;
    std::map<std::string, CollectedScope, std::less<>> decoded;
  };

  // The decision itself; the caller holds m_lock.
  std::optional<std::vector<CommandGrant>> decide_locked(std::string_view key, std::string_view window_label,
                                                         std::string_view webview_label,
                                                         const ExecutionOrigin& origin) const;

  static Result<const CollectedScope*> cached_scope(ScopeCacheSlot& slot, const CommandScopeValues& values,
                                                    std::string_view entry_type, const ScopeEntryDecoder* decode);

  mutable std::mutex m_lock;
  ManifestTable m_manifests;
  CommandGrantMap m_allowed;
  CommandGrantMap m_denied;
  CommandScopeTable m_command_scopes;
  GlobalScopeTable m_global_scopes;
  mutable std::map<std::uint64_t, ScopeCacheSlot> m_command_scope_cache;
  mutable std::map<std::string, ScopeCacheSlot, std::less<>> m_global_scope_cache;
  bool m_has_app_manifest = false;
};

/// What the bridge needs to classify a page as local or remote.
/// How pages reach the host's custom protocols: N://localhost/ (WebKitGTK) or
/// http(s)://N.localhost/ (WebView2).
enum class ProtocolForm { scheme_localhost, localhost_subdomain };

struct OriginContext {
  std::string asset_protocol = "harbor";  // framework protocol name
  bool use_https_scheme = false;
  ProtocolForm protocol_form = ProtocolForm::localhost_subdomain;
  std::optional<support::Url> base_url;       // the front-end URL when it is a URL
  std::vector<std::string> custom_protocols;  // registered with the web view
};

/// Local or remote, tested in the fixed order (asset protocol, base URL, custom protocol).
/// A protocol's page is local only in the one form the backend serves, without a port:
/// any other server on a loopback name is remote.
ExecutionOrigin classify_page_url(const support::Url& page, const OriginContext& context);

}  // namespace harbor::acl
