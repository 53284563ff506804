// Every command a module's table handles is one the access tables name, so each has its
// allow- and deny- permission and no page reaches a command that no permission covers.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <span>
#include <string>

#include "harbor/bridge/names.h"
#include "harbor/modules/core_modules.h"
#include "harbor/plugins/plugins.h"
#include "quorvane/context/access_table.h"

namespace {

namespace access = quorvane::access_table;

const access::ModuleAccess* access_of(std::string_view module_word) {
  for (const auto& m : access::kModules)
    if (!module_word.empty() && m.module_word == module_word) return &m;
  return nullptr;
}

void expect_named_by_the_access_tables(std::span<const harbor::modules::CommandModule> modules) {
  ASSERT_FALSE(modules.empty());
  for (const auto& module : modules) {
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

TEST(CommandTables, EveryHandledCommandIsNamedByTheAccessTables) {
  expect_named_by_the_access_tables(harbor::modules::core_command_modules());
}

TEST(CommandTables, EveryPluginCommandIsNamedByTheAccessTables) {
  expect_named_by_the_access_tables(harbor::plugins::plugin_command_modules());
}

// Every module word of the access tables has a table here, except the tray, which no
// module answers yet (its granted calls find no module).
TEST(CommandTables, EveryManifestedModuleHasATable) {
  std::set<std::string_view> tables;
  for (const auto& m : harbor::modules::core_command_modules()) tables.insert(m.name);
  for (const auto& m : harbor::plugins::plugin_command_modules()) tables.insert(m.name);
  for (const auto& m : access::kModules) {
    if (m.module_word.empty() || m.module_word == "tray") continue;
    EXPECT_TRUE(tables.count(m.module_word)) << m.module_word << " has commands in the access tables but no table";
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
