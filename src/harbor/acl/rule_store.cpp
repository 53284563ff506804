/*
 * Decides whether a command may be called, gathers the scope entries that go with its grants, and
 * tells local pages from remote ones. The origin of a call, the command key and the labels select
 * the grants, with denials tested before allowances. The selected grants carry scope ids, which
 * the collecting methods turn into merged lists through caches filled on first use. One mutex that
 * is not recursive is held during decisions and cache access, so callbacks run under it must not
 * enter the store's locking methods.
 */
#include "harbor/acl/rule_store.h"

#include <algorithm>

namespace harbor::acl {
namespace {

// Local or remote must agree first; that test is nearly free.
bool same_kind(const GrantOrigin& grant, const ExecutionOrigin& call) {
  // A remote call without a URL matches no grant of either kind. This test must run before
  // pattern_matches, which dereferences call.url for a remote grant without checking it.
  return grant.is_local() == call.local && (call.local || call.url.has_value());
}

// For a remote grant, the page URL against its compiled pattern.
bool pattern_matches(const GrantOrigin& grant, const ExecutionOrigin& call) {
  return grant.is_local() || grant.remote->matches(*call.url);
}

// An empty list matches nothing, so an allowed grant without windows and webviews never applies,
// while decide_locked lets such a denied grant match every label.
bool any_glob_matches(const std::vector<WindowGlob>& globs, std::string_view label) {
  return std::any_of(globs.begin(), globs.end(), [&](const WindowGlob& g) { return g.matches(label); });
}

// Web-view globs first; one match of either kind is enough.
bool labels_match(const CommandGrant& grant, std::string_view window_label, std::string_view webview_label) {
  return any_glob_matches(grant.webviews, webview_label) || any_glob_matches(grant.windows, window_label);
}

}  // namespace

AccessRuleStore::AccessRuleStore(ManifestTable manifests, ResolvedAccessRules rules)
    : m_manifests(std::move(manifests)),
      m_allowed(std::move(rules.allowed_command_map)),
      m_denied(std::move(rules.denied_command_map)),
      m_command_scopes(std::move(rules.command_scope_table)),
      m_global_scopes(std::move(rules.global_scope_table)),
      m_has_app_manifest(rules.has_app_manifest) {
  // Every known scope gets an empty slot here, so later lookups only find slots and never add
  // them. The source map is walked in key order, so the hint at the end keeps each insertion
  // cheap.
  for (const auto& [id, values] : m_command_scopes)
    m_command_scope_cache.emplace_hint(m_command_scope_cache.end(), id, ScopeCacheSlot{});
  for (const auto& [key, values] : m_global_scopes)
    m_global_scope_cache.emplace_hint(m_global_scope_cache.end(), key, ScopeCacheSlot{});
}

std::optional<std::vector<CommandGrant>> AccessRuleStore::resolve_command_access(std::string_view key,
                                                                                 std::string_view window_label,
                                                                                 std::string_view webview_label,
                                                                                 const ExecutionOrigin& origin) const {
  std::lock_guard lock(m_lock);
  return decide_locked(key, window_label, webview_label, origin);
}

CommandAccess AccessRuleStore::resolve_command_access(std::string_view key, const WindowLabelReader& read_window_label,
                                                      std::string_view webview_label,
                                                      const ExecutionOrigin& origin) const {
  std::lock_guard lock(m_lock);
  CommandAccess access;
  // The label is read with m_lock held. Code that already holds a window's lock must not call in
  // here, since the two locks would then be taken in opposite order and could deadlock.
  access.window_label = read_window_label();
  access.grants = decide_locked(key, access.window_label, webview_label, origin);
  return access;
}

std::optional<std::vector<CommandGrant>> AccessRuleStore::decide_locked(std::string_view key,
                                                                        std::string_view window_label,
                                                                        std::string_view webview_label,
                                                                        const ExecutionOrigin& origin) const {
  if (auto denied = m_denied.find(key); denied != m_denied.end()) {
    for (const CommandGrant& grant : denied->second) {
      // A denied grant with both lists empty covers all labels, yet its origin must still match: a
      // local one leaves remote calls to the allowed grants.
      bool everywhere = grant.windows.empty() && grant.webviews.empty();
      if (same_kind(grant.origin, origin) && (everywhere || labels_match(grant, window_label, webview_label)) &&
          pattern_matches(grant.origin, origin))
        return std::nullopt;
    }
  }
  auto allowed = m_allowed.find(key);
  if (allowed == m_allowed.end()) return std::nullopt;
  std::vector<CommandGrant> selected;
  for (const CommandGrant& grant : allowed->second) {
    // Cheapest test first: the kind of origin, then the globs, then a remote pattern.
    if (same_kind(grant.origin, origin) && labels_match(grant, window_label, webview_label) &&
        pattern_matches(grant.origin, origin))
      selected.push_back(grant);
  }
  // An unknown key, a denial and a lack of matching grants give the same empty result; a returned
  // vector holds at least one grant.
  if (selected.empty()) return std::nullopt;
  return selected;
}

bool AccessRuleStore::has_app_manifest() const {
  std::lock_guard lock(m_lock);
  return m_has_app_manifest;
}

// The returned pointer refers to a node of the slot's map, which stays put when other entry types
// are added, but the caller must hold m_lock for as long as it reads through it.
Result<const CollectedScope*> AccessRuleStore::cached_scope(ScopeCacheSlot& slot, const CommandScopeValues& values,
                                                            std::string_view entry_type,
                                                            const ScopeEntryDecoder* decode) {
  auto& lists = decode == nullptr ? slot.raw : slot.decoded;
  if (auto hit = lists.find(entry_type); hit != lists.end()) return &hit->second;
  // The lists are built aside and stored only when both are complete, so a decoder error leaves no
  // partial entry and the next call decodes again.
  CollectedScope decoded;
  auto decode_into = [&](const std::vector<JsonValue>& from, std::vector<JsonValue>& into) -> Result<void> {
    into.reserve(from.size());
    for (const JsonValue& entry : from) {
      if (decode == nullptr) {
        into.push_back(entry);
        continue;
      }
      Result<JsonValue> value = (*decode)(entry);
      if (!value) return value.take_error();
      into.push_back(std::move(value).value());
    }
    return {};
  };
  if (Result<void> r = decode_into(values.allow, decoded.allow); !r) return r.take_error();
  if (Result<void> r = decode_into(values.deny, decoded.deny); !r) return r.take_error();
  auto stored = lists.emplace(std::string(entry_type), std::move(decoded)).first;
  return &stored->second;
}

Result<CollectedScope> AccessRuleStore::collect_command_scope(const std::vector<CommandGrant>& grants,
                                                              std::string_view entry_type) const {
  return collect_command_scope(grants, entry_type, nullptr);
}

Result<CollectedScope> AccessRuleStore::collect_command_scope(const std::vector<CommandGrant>& grants,
                                                              std::string_view entry_type,
                                                              const ScopeEntryDecoder& decode) const {
  // An empty std::function, as the overload without a decoder passes, becomes a null pointer and
  // selects the raw lists.
  const ScopeEntryDecoder* decoder = decode ? &decode : nullptr;
  CollectedScope result;
  for (const CommandGrant& grant : grants) {
    // A grant without a scope id adds nothing, while two grants sharing an id add its entries
    // twice.
    if (!grant.command_scope_id) continue;
    std::lock_guard lock(m_lock);  // once per scope id
    auto values = m_command_scopes.find(*grant.command_scope_id);
    auto slot = m_command_scope_cache.find(*grant.command_scope_id);
    if (values == m_command_scopes.end() || slot == m_command_scope_cache.end())
      return make_error("unknown command scope " + std::to_string(*grant.command_scope_id));
    Result<const CollectedScope*> cached = cached_scope(slot->second, values->second, entry_type, decoder);
    if (!cached) return cached.take_error();
    const CollectedScope& scope = **cached;
    // Copied while the lock is held, since scope refers to the cache itself.
    result.allow.insert(result.allow.end(), scope.allow.begin(), scope.allow.end());
    result.deny.insert(result.deny.end(), scope.deny.begin(), scope.deny.end());
  }
  return result;
}

Result<CollectedScope> AccessRuleStore::collect_global_scope(std::string_view module_key,
                                                             std::string_view entry_type) const {
  return collect_global_scope(module_key, entry_type, nullptr);
}

Result<CollectedScope> AccessRuleStore::collect_global_scope(std::string_view module_key, std::string_view entry_type,
                                                             const ScopeEntryDecoder& decode) const {
  std::lock_guard lock(m_lock);
  auto values = m_global_scopes.find(module_key);
  auto slot = m_global_scope_cache.find(module_key);
  if (values == m_global_scopes.end() || slot == m_global_scope_cache.end()) return CollectedScope{};
  Result<const CollectedScope*> cached =
      cached_scope(slot->second, values->second, entry_type, decode ? &decode : nullptr);
  if (!cached) return cached.take_error();
  return **cached;
}

ExecutionOrigin classify_page_url(const support::Url& page, const OriginContext& context) {
  const std::string& scheme = page.scheme();
  // Must be a named string: protocol_of can return a view into it, which is used until the last
  // step.
  const std::string host = page.has_host() ? page.hostname() : std::string();
  constexpr std::string_view kLocalhost = "localhost";
  constexpr std::string_view kLocalhostSuffix = ".localhost";

  // The custom protocol a page address belongs to, in the backend's form, or nothing. A
  // port never belongs: WebView2 answers N.localhost only on the scheme's default port,
  // WebKitGTK's N://localhost/ has none, and GLib resolves every *.localhost to loopback,
  // so with a port the page is some local server's.
  auto protocol_of = [&]() -> std::optional<std::string_view> {
    if (page.port_number()) return std::nullopt;
    if (context.protocol_form == ProtocolForm::scheme_localhost) {
      if (host == kLocalhost) return std::string_view(scheme);
      return std::nullopt;
    }
    const std::string_view asset_scheme = context.use_https_scheme ? "https" : "http";
    // The size test rejects a bare ".localhost", which would give an empty name. With
    // use_https_scheme off, scheme http and host harbor.localhost pass: dropping the 10-character
    // suffix from 16 characters leaves "harbor". The same host under https gives nothing.
    if (scheme != asset_scheme || host.size() <= kLocalhostSuffix.size() || !host.ends_with(kLocalhostSuffix))
      return std::nullopt;
    return std::string_view(host).substr(0, host.size() - kLocalhostSuffix.size());
  };
  const std::optional<std::string_view> protocol = protocol_of();

  // 1. The asset protocol.
  if (protocol == context.asset_protocol) return {};

  // 2. Same scheme, host and port as the base URL. Without a base URL the base is the
  // asset-protocol address, which step 1 already covers.
  if (const std::optional<support::Url>& base = context.base_url) {
    // Path and query are not compared, so any page under the base URL's scheme, host and port is
    // local. The has_host test keeps a URL without a host apart from one whose host is empty.
    if (scheme == base->scheme() && page.has_host() == base->has_host() && host == base->hostname() &&
        page.port_number() == base->port_number())
      return {};
  }

  // 3. A registered custom protocol other than the asset protocol.
  if (protocol && std::find(context.custom_protocols.begin(), context.custom_protocols.end(), *protocol) !=
                      context.custom_protocols.end())
    return {};

  // Whatever no step recognised is remote, and its URL goes along for the grants' patterns.
  return ExecutionOrigin::make_remote(page);
}

}  // namespace harbor::acl
