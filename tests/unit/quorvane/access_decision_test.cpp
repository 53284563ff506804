// Decisions of the application's rules for pages of the allowed and other origins, as the
// bridge asks them: classify the page, then decide.
#include <gtest/gtest.h>

#include <string>

#include "harbor/acl/rule_store.h"
#include "quorvane/context/access_rules.h"

namespace {

using harbor::JsonValue;
using harbor::acl::AccessRuleStore;
using harbor::acl::ExecutionOrigin;
using harbor::acl::OriginContext;
using harbor::support::Url;

// "https://app.quorvane.com/*" -> "https://app.quorvane.com"
std::string root_of(const std::string& pattern) { return pattern.substr(0, pattern.size() - 2); }

// Replaces {P}/{S} by the production/staging origin and {PH}/{SH} by their hosts, so the
// cases hold for any build settings.
std::string expand(std::string text) {
  // The pattern list is read once and kept for later calls. Index 0 is taken as production and
  // index 1 as staging, so another order in remote_origin_patterns() would swap {P} and {S} in the
  // cases.
  static const std::vector<std::string> origins = quorvane::remote_origin_patterns();
  const std::string production = root_of(origins[0]), staging = root_of(origins[1]);
  const std::pair<std::string, std::string> subs[] = {{"{PH}", Url::parse(production)->hostname()},
                                                      {"{SH}", Url::parse(staging)->hostname()},
                                                      {"{P}", production},
                                                      {"{S}", staging}};
  // Each placeholder is searched from the start again until none is left, so a text may hold it
  // more than once. The inner loop ends because no origin or host contains its own placeholder;
  // one that did would be replaced forever.
  for (const auto& [from, to] : subs)
    for (std::size_t at; (at = text.find(from)) != std::string::npos;) text.replace(at, from.size(), to);
  return text;
}

// The rule store and the origin context are built once and shared by the tests of this suite,
// which only read them. A test that changed either would alter the decisions of the tests after
// it.
class AppDecision : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    store_ = quorvane::build_access_rules();
    context_.base_url = *Url::parse(root_of(quorvane::remote_origin_patterns()[0]) + "/");
  }

  static ExecutionOrigin origin_of(const std::string& page) {
    auto url = Url::parse(expand(page));
    if (!url) ADD_FAILURE() << "page URL does not parse: " << expand(page);
    return harbor::acl::classify_page_url(*url, context_);
  }

  // Index of the one grant that answers, or -1 when the call is refused.
  static int decide(const std::string& key, const std::string& page, const std::string& window) {
    // One label is passed for both label arguments, so a case cannot describe a window and a
    // webview with different labels.
    auto answer = store_->resolve_command_access(key, window, window, origin_of(page));
    if (!answer) return -1;
    // The page must be answered by exactly one grant; with two, the index worked out below from
    // the first would hide the other.
    EXPECT_EQ(answer->size(), 1u) << key << " " << page;
    // at() throws on an unknown key, but this line is reached only after the key was answered.
    const auto& grants = store_->allowed_command_map().at(key);
    for (std::size_t i = 0; i < grants.size(); ++i) {
      // Grants are told apart by origin: two local ones are the same, two remote ones are the same
      // when their pattern text is equal. The first test makes both sides agree on local or
      // remote, and the second stops before remote is read on a local grant, which has no pattern
      // to compare.
      bool same =
          grants[i].origin.is_local() == answer->front().origin.is_local() &&
          (grants[i].origin.is_local() || grants[i].origin.remote->source() == answer->front().origin.remote->source());
      if (same) return static_cast<int>(i);
    }
    // The store answered with a grant its own map does not list under this key. A value of its own
    // keeps that from passing as a refusal, since the cases expect -1 or an index.
    return -2;
  }

  static inline std::shared_ptr<AccessRuleStore> store_;
  static inline OriginContext context_;
};

// One question to the rules and the expected answer. The page may hold the placeholders of
// expand(); the key has the form "plugin:module|command" unless the row tests a malformed one.
struct Case {
  const char* key;
  const char* page;
  const char* window;
  // Counted from 0, while the remarks between the rows count from 1: "grant 1" there is 0 here,
  // and "grants 3 to 5" are 2 to 4. No row expects 1, because production pages are local and
  // answer with 0.
  int grant;  // 0..4, or -1 for refused
};

// Each row departs from an accepted call in a small way, so a refusal points at the part that was
// compared. For example "{P}:8443/" has the host and scheme of the base URL but another port, so
// it is not local; no remote pattern covers that port either, and the result is -1.
TEST_F(AppDecision, OriginsPortsWindowsAndRefusedCommands) {
  const Case cases[] = {
      // The production origin is the base URL: local, grant 1.
      {"plugin:app|version", "{P}/", "main", 0},
      {"plugin:app|version", "{P}/deep/path?q=1#top", "main", 0},
      {"plugin:app|version", "http://{PH}/", "main", -1},  // plain http
      {"plugin:app|version", "{P}:8443/", "main", -1},     // another port
      {"plugin:app|version", "https://{PH}.evil.example/", "main", -1},
      {"plugin:app|version", "https://evil.example/{PH}/", "main", -1},
      // The application's own pages.
      {"plugin:app|name", "http://harbor.localhost/index.html", "main", 0},
      // (the WebView2 form here; N://localhost/ is the WebKitGTK backend's, see RuleStoreGate)
      {"plugin:app|name", "harbor://localhost/index.html", "main", -1},
      {"plugin:app|name", "http://harbor.localhost:8080/index.html", "main", -1},  // some loopback server
      // Staging, and the two development origins on port 3000: remote, grants 3 to 5.
      {"plugin:window|close", "{S}/", "main", 2},
      {"plugin:window|close", "{S}/a/b?c#d", "main", 2},
      {"plugin:window|close", "http://{SH}/", "main", -1},
      {"plugin:event|listen", "http://app.localhost:3000/", "main", 3},
      {"plugin:event|listen", "http://localhost:3000", "main", 4},
      {"plugin:menu|append", "http://localhost:3000/any/path?query=1#fragment", "main", 4},
      {"plugin:menu|append", "http://localhost:3001/", "main", -1},
      {"plugin:menu|append", "http://localhost/", "main", -1},
      {"plugin:menu|append", "https://localhost:3000/", "main", -1},
      {"plugin:menu|append", "http://127.0.0.1:3000/", "main", -1},
      {"plugin:menu|append", "http://app.localhost:3001/", "main", -1},
      // Only the window labelled exactly "main".
      {"plugin:resources|close", "{P}/", "Main", -1},
      {"plugin:resources|close", "{P}/", "main2", -1},
      {"plugin:resources|close", "{P}/", "main ", -1},
      {"plugin:resources|close", "{P}/", "", -1},
      {"plugin:resources|close", "http://localhost:3000/", "settings", -1},
      {"plugin:resources|close", "http://localhost:3000/", "main", 4},
      // Commands with permissions in their manifest but no grant.
      {"plugin:window|set_size", "{S}/", "main", -1},
      {"plugin:window|set_size", "{P}/", "main", -1},
      {"plugin:app|exit", "{P}/", "main", -1},
      {"plugin:app|set_app_theme", "http://localhost:3000/", "main", -1},
      {"plugin:process|exit", "{P}/", "main", -1},
      {"plugin:process|restart", "{P}/", "main", 0},
      {"plugin:deep-link|register", "{S}/", "main", -1},
      {"plugin:deep-link|get_current", "{S}/", "main", 2},
      {"plugin:opener|open_path", "{P}/", "main", -1},
      {"plugin:opener|reveal_item_in_dir", "http://localhost:3000/", "main", -1},
      {"plugin:opener|open_url", "http://localhost:3000/", "main", 4},
      {"plugin:webview|set_webview_zoom", "{P}/", "main", -1},
      {"plugin:webview|internal_toggle_devtools", "{P}/", "main", 0},
      {"plugin:window|activity_name", "{S}/", "main", 2},
      {"plugin:app|register_listener", "http://localhost:3000/", "main", 4},
      // Keys that name no granted command.
      {"plugin:app|version2", "{P}/", "main", -1},
      {"plugin:app|version ", "{P}/", "main", -1},
      {"plugin:app|", "{P}/", "main", -1},
      {"plugin:tray", "{P}/", "main", -1},
      {"plugin:nosuch|version", "{P}/", "main", -1},
      {"app|version", "{P}/", "main", -1},
      {"plugin:core:app|version", "{P}/", "main", -1},
  };
  // EXPECT lets the loop go on after a mismatch, so one run reports all wrong rows, each with its
  // key, expanded page and window.
  for (const Case& c : cases)
    EXPECT_EQ(decide(c.key, c.page, c.window), c.grant)
        << c.key << " from " << expand(c.page) << " in \"" << c.window << "\"";
}

// Checks that the grants are uniform: each granted key must have the same origins in the same
// order, since one expected index per page is used for all keys. A command granted to fewer
// origins, or with its grants in another order, fails here.
TEST_F(AppDecision, EveryGrantedKeyFromEachOriginInMainOnly) {
  const std::pair<const char*, int> pages[] = {{"{P}/x", 0},
                                               {"{S}/x", 2},
                                               {"http://app.localhost:3000/x", 3},
                                               {"http://localhost:3000/x", 4},
                                               {"http://localhost:4000/x", -1}};
  // The keys come from the store itself, so a newly granted command is covered without a new row.
  // Each key is decided ten times: five pages, each in "main" and in "other".
  for (const auto& [key, grants] : store_->allowed_command_map()) {
    for (const auto& [page, grant] : pages) {
      EXPECT_EQ(decide(key, page, "main"), grant) << key << " " << page;
      // The label alone must turn the answer to -1, even for a page that was granted one line
      // earlier.
      EXPECT_EQ(decide(key, page, "other"), -1) << key << " " << page;
    }
  }
}

// A scope is collected from the grants that answered a call, so the call is resolved first and its
// result handed on. The test compares the opener's scope with the origin list, then checks the two
// places where the scope must be empty.
TEST_F(AppDecision, OpenerScopeListsTheFourOriginPatterns) {
  const std::vector<std::string> origins = quorvane::remote_origin_patterns();
  auto grants = store_->resolve_command_access("plugin:opener|open_url", "main", "main",
                                               origin_of("http://app.localhost:3000/page"));
  ASSERT_TRUE(grants.has_value());
  auto scope = store_->collect_command_scope(*grants, "url");
  ASSERT_TRUE(scope.ok()) << scope.error().message;
  // Fatal on purpose: the loop below indexes entries 0 to 3.
  ASSERT_EQ(scope->allow.size(), 4u);
  // Position counts as well as content, and each entry must be an object whose sole member is
  // "url".
  for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(scope->allow[i], JsonValue({{"url", origins[i]}}));
  EXPECT_TRUE(scope->deny.empty());
  for (const char* default_url : {"mailto:*", "tel:*", "http://*", "https://*"})
    for (const JsonValue& entry : scope->allow) EXPECT_NE(entry.at("url"), default_url);

  // Entries in the plugin's global scope would not belong to a single command, so it has to be
  // empty for the four patterns to be the whole list.
  auto global = store_->collect_global_scope("opener", "url");
  ASSERT_TRUE(global.ok());
  EXPECT_TRUE(global->allow.empty() && global->deny.empty());

  auto name = store_->resolve_command_access("plugin:app|name", "main", "main", origin_of("{P}/"));
  ASSERT_TRUE(name.has_value());
  // A granted command without scope entries gives a successful, empty result and not an error.
  auto empty = store_->collect_command_scope(*name, "url");
  ASSERT_TRUE(empty.ok());
  EXPECT_TRUE(empty->allow.empty() && empty->deny.empty());
  EXPECT_FALSE(store_->has_app_manifest());
  // With no denied commands in the store, the refusals expected in this suite come from a missing
  // grant, origin or window and not from a deny rule.
  EXPECT_TRUE(store_->denied_command_map().empty());
}

// Page classification, as the bridge does it before the decision. A custom protocol's page
// is local only in the form its backend serves (W: http(s)://N.localhost/ for WebView2,
// L: N://localhost/ for WebKitGTK), never with a port: GLib resolves *.localhost to
// loopback, so any local server could otherwise serve "local" pages.
struct ClassifyCase {
  const char* page;
  char form;  // 'W' or 'L'
  bool https_scheme;
  // True in each row of the table, so a base URL is present yet must not make unrelated pages
  // local. The loop after the table covers its absence.
  bool with_base;
  bool local;
};

TEST(ClassifyPageUrl, LocalAndRemotePages) {
  const ClassifyCase cases[] = {
      {"http://harbor.localhost/", 'W', false, true, true},
      {"http://harbor.localhost:80/x", 'W', false, true, true},  // the default port is no port
      {"http://harbor.localhost:8080/x", 'W', false, true, false},
      {"http://ipc.localhost:3000/", 'W', false, true, false},
      {"https://harbor.localhost/", 'W', false, true, false},
      {"https://harbor.localhost/", 'W', true, true, true},
      {"https://harbor.localhost:8443/", 'W', true, true, false},
      {"http://harbor.localhost/", 'W', true, true, false},
      {"harbor://localhost/index.html", 'W', false, true, false},
      {"http://stream.localhost/clip", 'W', false, true, true},  // registered custom protocol
      {"http://unknown.localhost/", 'W', false, true, false},
      {"http://.localhost/", 'W', false, true, false},
      {"harbor://localhost/index.html", 'L', false, true, true},
      {"harbor://localhost:8080/index.html", 'L', false, true, false},
      {"ipc://localhost/", 'L', false, true, true},
      {"stream://localhost/clip", 'L', false, true, true},
      {"harbor://elsewhere/index.html", 'L', false, true, false},
      {"stream://other/clip", 'L', false, true, false},
      {"unknown://localhost/", 'L', false, true, false},
      {"http://harbor.localhost/", 'L', false, true, false},
      {"http://harbor.localhost:8080/", 'L', false, true, false},
      {"http://ipc.localhost:3000/", 'L', false, true, false},
      {"http://localhost/", 'L', false, true, false},
      {"http://localhost/", 'W', false, true, false},
      {"http://localhost:3000/", 'W', false, true, false},
  };
  // A new context for each row keeps the settings of one row from reaching the next.
  for (const ClassifyCase& c : cases) {
    OriginContext context;
    context.use_https_scheme = c.https_scheme;
    context.protocol_form =
        c.form == 'L' ? harbor::acl::ProtocolForm::scheme_localhost : harbor::acl::ProtocolForm::localhost_subdomain;
    if (c.with_base) context.base_url = *Url::parse("https://app.quorvane.com/");
    context.custom_protocols = {"harbor", "ipc", "stream"};
    auto page = Url::parse(c.page);
    ASSERT_TRUE(page.ok()) << c.page;
    ExecutionOrigin origin = harbor::acl::classify_page_url(*page, context);
    EXPECT_EQ(origin.local, c.local) << c.page << " (" << c.form << (c.https_scheme ? ", https scheme)" : ")");
    // A remote origin has to carry the page's URL unchanged, because the remote patterns are
    // matched against it afterwards.
    if (!origin.local) {
      ASSERT_TRUE(origin.url.has_value());
      EXPECT_EQ(origin.url->href(), page->href());
    }
  }
  // The base URL counts in both forms: scheme, host and port.
  const std::pair<const char*, bool> base_cases[] = {{"https://app.quorvane.com/any?x#y", true},
                                                     {"https://app.quorvane.com:443/", true},
                                                     {"https://app.quorvane.com:444/", false},
                                                     {"http://app.quorvane.com/", false}};
  // The base URL comparison must not depend on the protocol form. Port 443 is the https default
  // and equals no port, so ":443" is local and ":444" is not; path, query and fragment play no
  // part.
  for (auto form : {harbor::acl::ProtocolForm::scheme_localhost, harbor::acl::ProtocolForm::localhost_subdomain}) {
    for (const auto& [page, local] : base_cases) {
      OriginContext context;
      context.protocol_form = form;
      context.base_url = *Url::parse("https://app.quorvane.com/");
      EXPECT_EQ(harbor::acl::classify_page_url(*Url::parse(page), context).local, local) << page;
      // The same page in the same context turns remote once the base URL is gone, which shows that
      // nothing else made it local.
      context.base_url.reset();
      EXPECT_FALSE(harbor::acl::classify_page_url(*Url::parse(page), context).local) << page;
    }
  }
}

// The origin-pattern defaults: search and hash become "*", an empty or "/" path too.
TEST(ParseOriginPattern, DefaultsAndMatches) {
  struct PatternCase {
    const char* pattern;
    const char* page;
    bool matches;
  };
  const PatternCase cases[] = {
      {"http://localhost:3000/*", "http://localhost:3000/a/b?c=d#e", true},
      {"http://localhost:3000/*", "http://localhost:3000", true},
      {"http://localhost:3000/*", "http://localhost:3001/", false},
      {"http://localhost:3000", "http://localhost:3000/any/path?x#y", true},
      {"http://localhost:3000/", "http://localhost:3000/any/path", true},
      {"http://localhost:3000/*?", "http://localhost:3000/a?x=1", true},
      {"http://localhost:3000/*#", "http://localhost:3000/a#frag", true},
      {"http://localhost:3000/*?x=1", "http://localhost:3000/a?x=2", false},
      {"https://app.quorvane.com/*", "https://app.quorvane.com:443/x", true},
      {"https://app.quorvane.com/*", "http://app.quorvane.com/x", false},
      {"https://app.quorvane.com/*", "https://app.quorvane.com.evil.example/", false},
      {"https://app.quorvane.com/docs/*", "https://app.quorvane.com/docs/a?q", true},
      {"https://app.quorvane.com/docs/*", "https://app.quorvane.com/blog/a", false},
      {"https://*.quorvane.com/*", "https://staging.app.quorvane.com/", true},
  };
  for (const PatternCase& c : cases) {
    auto pattern = harbor::acl::parse_origin_pattern(c.pattern);
    ASSERT_TRUE(pattern.ok()) << c.pattern << ": " << pattern.error().message;
    // source() gives back the text as written, without the filled-in defaults. The fixture's
    // decide() relies on it to tell remote grants apart.
    EXPECT_EQ(pattern->source(), c.pattern);
    auto page = Url::parse(c.page);
    ASSERT_TRUE(page.ok()) << c.page;
    EXPECT_EQ(pattern->matches(*page), c.matches) << c.pattern << " vs " << c.page;
  }
  auto defaults = harbor::acl::parse_origin_pattern("http://localhost:3000/*");
  ASSERT_TRUE(defaults.ok());
  EXPECT_EQ(defaults->pattern().pathname(), "/*");
  EXPECT_EQ(defaults->pattern().search(), "*");
  EXPECT_EQ(defaults->pattern().hash(), "*");
  // An unclosed group, brace or IPv6 bracket must come back as an error result, not as a pattern
  // that matches nothing.
  for (const char* bad : {"http://localhost:3000/(", "https://{", "http://[::1/"})
    EXPECT_FALSE(harbor::acl::parse_origin_pattern(bad).ok()) << bad;
}

}  // namespace
