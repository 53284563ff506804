// The store's decision and scope collection on small hand-made rules.
#include "harbor/acl/rule_store.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

namespace {

using namespace harbor::acl;
using harbor::JsonValue;

// The tests fill a ResolvedAccessRules value by hand, move it into an AccessRuleStore and compare
// the store's answers with fixed expectations. tagged_rules() feeds decisions, where a call is
// matched by key, window, web view and origin, while scoped_rules() feeds the collection of allow
// and deny entries. The scope tests skip the decision and pass hand-made grants to the store, so
// only the scope ids of those grants count there. Stores are local to a test or block, which keeps
// one case's cached lists out of the next.
std::vector<WindowGlob> globs(std::initializer_list<const char*> patterns) {
  std::vector<WindowGlob> out;
  for (const char* p : patterns) out.push_back(*harbor::support::compile_glob_pattern(p));
  return out;
}

// Builds a grant with the local origin, so a remote call never matches it. Left-out arguments mean
// no web-view globs and no scope.
CommandGrant local_grant(std::vector<WindowGlob> windows, std::vector<WindowGlob> webviews = {},
                         std::optional<std::uint64_t> scope = std::nullopt) {
  return CommandGrant{GrantOrigin::make_local(), std::move(windows), std::move(webviews), scope};
}

// Which grants (by scope id, used as a tag) a decision answered; empty for nothing.
std::vector<std::uint64_t> tags(const std::optional<std::vector<CommandGrant>>& answer) {
  // A grant without a scope id becomes 0, which cannot be mistaken for the ids 1 to 3 of
  // tagged_rules(). An expected {0} therefore means one matching grant without a scope.
  std::vector<std::uint64_t> out;
  if (answer)
    for (const CommandGrant& g : *answer) out.push_back(g.command_scope_id.value_or(0));
  return out;
}

ResolvedAccessRules tagged_rules() {
  ResolvedAccessRules rules;
  // Three grants under one key, matching by window, by web view and by either of two windows, so
  // one call can select several of them and the order of the answer shows.
  insert_command_grant(rules.allowed_command_map, "plugin:a|x",
                       {local_grant(globs({"main-*"}), {}, 1), local_grant({}, globs({"panel"}), 2),
                        local_grant(globs({"other", "second"}), {}, 3)});
  insert_command_grant(rules.allowed_command_map, "plugin:a|y", {local_grant(globs({"main"}))});
  insert_command_grant(rules.denied_command_map, "plugin:a|y",
                       {CommandGrant{GrantOrigin::make_local(), globs({"blocked"}), {}, std::nullopt}});
  // The allowed "*" matches any window, so only the denied grant can cause the refusals expected
  // for this key on local calls.
  insert_command_grant(rules.allowed_command_map, "plugin:a|z", {local_grant(globs({"*"}))});
  insert_command_grant(rules.denied_command_map, "plugin:a|z", {CommandGrant{GrantOrigin::make_local(), {}, {}, {}}});
  // Gives the tag ids an entry in the scope table. The entries stay empty because the decision
  // tests collect no scopes.
  for (std::uint64_t id : {1, 2, 3}) insert_command_scope(rules.command_scope_table, id, {});
  return rules;
}

// An empty `selected` stands for a refusal, that is, an answer without a value.
struct DecisionCase {
  const char* key;
  const char* window;
  const char* webview;
  bool local;
  std::vector<std::uint64_t> selected;
};

TEST(RuleStoreDecision, SelectsMatchingGrantsInStoredOrder) {
  AccessRuleStore store({}, tagged_rules());
  // Take window "other" with web view "panel": grant 1 fails because "main-*" does not match
  // "other", grant 2 matches through its web-view glob and grant 3 through its window glob, which
  // gives {2, 3}.
  const DecisionCase cases[] = {
      {"plugin:a|x", "main-1", "main-1", true, {1}},
      {"plugin:a|x", "other", "panel", true, {2, 3}},  // web-view glob or window glob
      {"plugin:a|x", "main-2", "panel", true, {1, 2}},
      {"plugin:a|x", "second", "x", true, {3}},
      {"plugin:a|x", "main", "main", true, {}},       // "main-*" needs the hyphen
      {"plugin:a|x", "main-1", "main-1", false, {}},  // remote call, local grants
      {"plugin:a|y", "main", "main", true, {0}},
      {"plugin:a|y", "blocked", "main", true, {}},    // not in the allowed globs anyway
      {"plugin:a|z", "anything", "x", true, {}},      // a denied grant without globs applies everywhere
      {"plugin:a|z", "anything", "x", false, {}},     // no local grant for a remote call either
      {"plugin:a|w", "main", "main", true, {}},       // no such key
      {"plugin:a|x ", "main-1", "main-1", true, {}},  // extra text after the command
  };
  for (const DecisionCase& c : cases) {
    ExecutionOrigin origin = c.local ? ExecutionOrigin::make_local() : ExecutionOrigin{false, std::nullopt};
    auto answer = store.resolve_command_access(c.key, c.window, c.webview, origin);
    // Checked apart from the tags because tags() turns both a refusal and an answer holding an
    // empty list into an empty vector.
    EXPECT_EQ(answer.has_value(), !c.selected.empty()) << c.key << " " << c.window;
    EXPECT_EQ(tags(answer), c.selected) << c.key << " " << c.window << " " << c.webview;
  }
}

TEST(RuleStoreDecision, DeniedGrantLimitedToItsWindows) {
  ResolvedAccessRules rules;
  // Here the allowed glob covers "blocked" too, so the refusal below can come only from the denied
  // grant. In tagged_rules() that window is outside the allowed globs as well.
  insert_command_grant(rules.allowed_command_map, "plugin:a|y", {local_grant(globs({"*"}))});
  insert_command_grant(rules.denied_command_map, "plugin:a|y",
                       {CommandGrant{GrantOrigin::make_local(), globs({"blocked"}), {}, std::nullopt}});
  AccessRuleStore store({}, std::move(rules));
  EXPECT_TRUE(store.resolve_command_access("plugin:a|y", "main", "main", ExecutionOrigin::make_local()));
  EXPECT_FALSE(store.resolve_command_access("plugin:a|y", "blocked", "main", ExecutionOrigin::make_local()));
  // A remote call is not matched by a local denied grant, nor by the local allowed one.
  EXPECT_FALSE(store.resolve_command_access("plugin:a|y", "main", "main", ExecutionOrigin{false, std::nullopt}));
}

// The label is read once, while the store's lock is held, and the decision is made for the
// label read then: a second caller of the store waits until the reader has returned.
TEST(RuleStoreDecision, ReadsTheWindowLabelUnderTheStoreLock) {
  AccessRuleStore store({}, tagged_rules());
  // The two labels lead to opposite decisions for the same key, which shows that the decision
  // follows the label the reader returned.
  for (const auto& [label, allowed] : {std::pair{"main", true}, std::pair{"blocked", false}}) {
    int reads = 0;
    bool other_caller_waited = false;
    // Declared outside the reader on purpose. The destructor of a future from std::async waits for
    // its task, so a future local to the reader would wait for a caller that is itself waiting for
    // the lock.
    std::future<bool> other_caller;
    const WindowLabelReader read_label = [&]() -> std::string {
      ++reads;
      // std::launch::async forces a second thread. A deferred task would not start until get(),
      // and wait_for would then report deferred instead of timeout.
      other_caller = std::async(std::launch::async, [&] { return store.has_app_manifest(); });
      // The timeout is the expected result: has_app_manifest() cannot return while the reader runs
      // under the lock. With the lock free, the call would normally be ready well within 100 ms.
      other_caller_waited = other_caller.wait_for(std::chrono::milliseconds(100)) == std::future_status::timeout;
      return label;
    };
    const CommandAccess access = store.resolve_command_access("plugin:a|y", read_label, "main", ExecutionOrigin::make_local());
    // Waits for the second caller only after the decision has returned and released the lock.
    // Calling get() inside the reader would deadlock.
    other_caller.get();
    EXPECT_EQ(reads, 1) << label;
    EXPECT_TRUE(other_caller_waited) << "the label was read outside the store's lock";
    EXPECT_EQ(access.window_label, label);
    EXPECT_EQ(access.grants.has_value(), allowed) << label;
  }
}

ResolvedAccessRules scoped_rules() {
  ResolvedAccessRules rules;
  // Scope 1 has two allow entries and one deny entry, scope 2 a single allow entry. The expected
  // lists and decode counts of the scope tests follow from these numbers.
  insert_command_scope(rules.command_scope_table, 1,
                       {{JsonValue{{"url", "one"}}, JsonValue{{"url", "two"}}}, {JsonValue{{"url", "bad"}}}});
  insert_command_scope(rules.command_scope_table, 2, {{JsonValue{{"url", "three"}}}, {}});
  rules.global_scope_table["opener"] = {{JsonValue{{"url", "global"}}}, {}};
  return rules;
}

TEST(RuleStoreScope, CollectsInGrantOrderAndSkipsGrantsWithoutScope) {
  AccessRuleStore store({}, scoped_rules());
  // The ids run 2, none, 1, so the expected order three, one, two can come only from the order of
  // the grants, not from sorting by id.
  std::vector<CommandGrant> grants{local_grant({}, {}, 2), local_grant({}), local_grant({}, {}, 1)};
  auto scope = store.collect_command_scope(grants, "url");
  ASSERT_TRUE(scope.ok()) << scope.error().message;
  EXPECT_EQ(JsonValue(scope->allow), JsonValue::parse(R"([{"url":"three"},{"url":"one"},{"url":"two"}])"));
  EXPECT_EQ(JsonValue(scope->deny), JsonValue::parse(R"([{"url":"bad"}])"));

  // No grants at all is a success with two empty lists, not an error.
  auto none = store.collect_command_scope({}, "url");
  ASSERT_TRUE(none.ok());
  EXPECT_TRUE(none->allow.empty() && none->deny.empty());

  auto global = store.collect_global_scope("opener", "url");
  ASSERT_TRUE(global.ok());
  EXPECT_EQ(JsonValue(global->allow), JsonValue::parse(R"([{"url":"global"}])"));
  // A module without a global scope gives a success with empty lists too.
  auto missing = store.collect_global_scope("process", "url");
  ASSERT_TRUE(missing.ok());
  EXPECT_TRUE(missing->allow.empty() && missing->deny.empty());
}

TEST(RuleStoreScope, DecodesOncePerScopeAndEntryTypeAndCachesNoFailure) {
  AccessRuleStore store({}, scoped_rules());
  std::vector<CommandGrant> grants{local_grant({}, {}, 1)};
  int calls = 0;
  bool fail_bad = true;
  // Counts its calls, so the test can tell decoding from a cache hit, and refuses "bad" for as
  // long as the flag is set.
  ScopeEntryDecoder decoder = [&](const JsonValue& entry) -> harbor::Result<JsonValue> {
    ++calls;
    const std::string url = entry.at("url");
    if (fail_bad && url == "bad") return harbor::make_error("invalid url entry: " + url);
    return JsonValue("decoded " + url);
  };

  auto failed = store.collect_command_scope(grants, "url", decoder);
  // "bad" is a deny entry of scope 1. One entry that does not decode fails the whole collection,
  // even though both allow entries are fine, and the decoder's message comes through unchanged.
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error().message, "invalid url entry: bad");

  fail_bad = false;  // nothing was cached for the failed type: decoding runs again
  calls = 0;
  auto decoded = store.collect_command_scope(grants, "url", decoder);
  ASSERT_TRUE(decoded.ok());
  // Two allow entries and one deny entry. The allow entries are decoded again as well, so no part
  // of the failed attempt was kept.
  EXPECT_EQ(calls, 3);
  EXPECT_EQ(JsonValue(decoded->allow), JsonValue::parse(R"(["decoded one","decoded two"])"));
  EXPECT_EQ(JsonValue(decoded->deny), JsonValue::parse(R"(["decoded bad"])"));

  calls = 0;
  auto cached = store.collect_command_scope(grants, "url", decoder);
  ASSERT_TRUE(cached.ok());
  EXPECT_EQ(calls, 0);
  EXPECT_EQ(JsonValue(cached->allow), JsonValue(decoded->allow));

  // Another entry type has a slot of its own.
  auto raw = store.collect_command_scope(grants, "raw");
  ASSERT_TRUE(raw.ok());
  EXPECT_EQ(JsonValue(raw->allow), JsonValue::parse(R"([{"url":"one"},{"url":"two"}])"));
}

// A collection without a decoder caches the entries unchecked; a later one of the same
// entry type with a decoder must still check them (and the other way round), for command
// and global scopes alike.
TEST(RuleStoreScope, UndecodedAndDecodedListsNeverServeEachOther) {
  // Fails on the deny entry of scope 1, so a collection that really runs it cannot succeed.
  ScopeEntryDecoder refuse_bad = [](const JsonValue& entry) -> harbor::Result<JsonValue> {
    const std::string url = entry.at("url");
    if (url == "bad") return harbor::make_error("invalid url entry: " + url);
    return JsonValue("decoded " + url);
  };
  ScopeEntryDecoder tag = [](const JsonValue& entry) -> harbor::Result<JsonValue> {
    return JsonValue("decoded " + entry.at("url").get<std::string>());
  };
  std::vector<CommandGrant> grants{local_grant({}, {}, 1)};
  {
    // Each block starts with a fresh store, as the order in which the lists get cached is what is
    // being tested. Here the undecoded list comes first.
    AccessRuleStore store({}, scoped_rules());
    ASSERT_TRUE(store.collect_command_scope(grants, "url").ok());
    auto checked = store.collect_command_scope(grants, "url", refuse_bad);
    ASSERT_FALSE(checked.ok()) << "the unchecked list was served to the decoding collection";
    EXPECT_EQ(checked.error().message, "invalid url entry: bad");
  }
  {
    // The reverse order: the decoded list is cached first, and the call without a decoder must
    // still get the original entries.
    AccessRuleStore store({}, scoped_rules());
    auto decoded = store.collect_command_scope(grants, "url", tag);
    ASSERT_TRUE(decoded.ok());
    EXPECT_EQ(JsonValue(decoded->allow), JsonValue::parse(R"(["decoded one","decoded two"])"));
    auto raw = store.collect_command_scope(grants, "url");
    ASSERT_TRUE(raw.ok());
    EXPECT_EQ(JsonValue(raw->allow), JsonValue::parse(R"([{"url":"one"},{"url":"two"}])"));
  }
  {
    AccessRuleStore store({}, scoped_rules());
    ASSERT_TRUE(store.collect_global_scope("opener", "url").ok());
    auto decoded = store.collect_global_scope("opener", "url", tag);
    ASSERT_TRUE(decoded.ok());
    EXPECT_EQ(JsonValue(decoded->allow), JsonValue::parse(R"(["decoded global"])"));
  }
}

TEST(RuleStoreScope, ConcurrentCollectorsDecodeEachEntryOnce) {
  AccessRuleStore store({}, scoped_rules());
  std::vector<CommandGrant> grants{local_grant({}, {}, 1), local_grant({}, {}, 2)};
  // Atomic because the decoder may run on any of the eight threads.
  std::atomic<int> calls{0};
  ScopeEntryDecoder decoder = [&](const JsonValue& entry) -> harbor::Result<JsonValue> {
    ++calls;
    return entry;
  };
  std::vector<std::thread> threads;
  std::atomic<int> failures{0};
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([&] {
      for (int i = 0; i < 200; ++i) {
        auto scope = store.collect_command_scope(grants, "url", decoder);
        // The grants cover scopes 1 and 2, which makes 2 + 1 = 3 allow entries and 1 + 0 = 1 deny
        // entry. Mismatches are counted here and checked once after the threads have ended.
        if (!scope.ok() || scope->allow.size() != 3 || scope->deny.size() != 1) ++failures;
        // Decisions take the same lock; this store grants nothing.
        if (store.resolve_command_access("plugin:a|x", "main", "main", ExecutionOrigin::make_local())) ++failures;
      }
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(failures, 0);
  // The threads make 8 × 200 = 1600 collections between them, so a single repeated decode would
  // push the count above four.
  EXPECT_EQ(calls, 4);  // three entries of scope 1, one of scope 2
}

}  // namespace
