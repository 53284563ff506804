// Every command a module's table handles is one the access tables name, so each has its
// allow- and deny- permission and no page reaches a command that no permission covers.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>

#include "harbor/bridge/names.h"
#include "harbor/modules/core_modules.h"
#include "quorvane/context/access_table.h"

namespace {

namespace access = quorvane::access_table;

const access::ModuleAccess* access_of(std::string_view module_word) {
  for (const auto& m : access::kModules)
    if (!module_word.empty() && m.module_word == module_word) return &m;
  return nullptr;
}

TEST(CommandTables, EveryHandledCommandIsNamedByTheAccessTables) {
  ASSERT_FALSE(harbor::modules::core_command_modules().empty());
  for (const auto& module : harbor::modules::core_command_modules()) {
    SCOPED_TRACE(std::string(module.name));
    const access::ModuleAccess* granted = access_of(module.name);
    ASSERT_NE(granted, nullptr) << "no access manifest has the module word";
    std::set<std::string_view> seen;
    for (const auto& entry : module.commands()) {
      EXPECT_TRUE(seen.insert(entry.name).second) << entry.name << " has two rows; the second is never run";
      EXPECT_TRUE(std::ranges::find(granted->commands, entry.name) != std::ranges::end(granted->commands))
          << entry.name << " is handled but no permission names it";
      EXPECT_NE(entry.run, nullptr) << entry.name;
    }
  }
}

// The one table outside the access tables: the fetch the dispatch lets through by its key.
TEST(CommandTables, TheChannelStoreHandlesOnlyItsFetchKey) {
  const auto table = harbor::modules::channel_store_commands();
  ASSERT_EQ(table.size(), 1u);
  EXPECT_EQ("plugin:" + std::string(harbor::bridge::kChannelStoreModule) + "|" + std::string(table[0].name),
            harbor::bridge::kChannelFetchKey);
}

}  // namespace
