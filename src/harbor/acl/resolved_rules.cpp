/*
 * Fills the rule tables: grants accumulate under a command key in the order they are added,
 * whereas a scope stored under an existing id replaces the earlier one.
 */
#include "harbor/acl/resolved_rules.h"

namespace harbor::acl {

void insert_command_grant(CommandGrantMap& map, std::string key, std::vector<CommandGrant> grants) {
  std::vector<CommandGrant>& stored = map[std::move(key)];
  if (stored.empty()) {
    stored = std::move(grants);
  } else {
    for (CommandGrant& g : grants) stored.push_back(std::move(g));
  }
}

void insert_command_scope(CommandScopeTable& table, std::uint64_t id, CommandScopeValues values) {
  table.insert_or_assign(id, std::move(values));
}

}  // namespace harbor::acl
