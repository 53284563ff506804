// The opener plugin's scope entries, scope checks and commands.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "harbor/modules/command_table.h"
#include "harbor/support/glob.h"

namespace harbor::plugins {

/// Which program a scope entry allows: none named (monostate), any or never (bool), or
/// exactly that one (text).
using AppCondition = std::variant<std::monostate, bool, std::string>;

bool app_condition_holds(const AppCondition& condition, const std::optional<std::string>& program);

/// One value of an allow or deny list: a glob over the whole URL text, or a path pattern.
struct OpenerScopeEntry {
  enum class Kind { Url, Path };
  Kind kind = Kind::Url;
  std::string pattern;
  AppCondition app;
  std::optional<support::WindowGlob> url_glob;  // for Kind::Url
};

/// Decodes {"url", "app"} (tried first) or {"path", "app"}.
Result<OpenerScopeEntry> decode_opener_scope_entry(const JsonValue& value);

/// "Not allowed to open url ..." unless an allow entry and no deny entry matches.
Result<void> check_url_scope(const std::string& url, const std::optional<std::string>& program,
                             const std::vector<OpenerScopeEntry>& allow, const std::vector<OpenerScopeEntry>& deny);

/// A path entry's pattern made ready to match: its names, where those of a leading
/// base-directory variable's folder match only literally.
struct PathPattern {
  struct Name {
    std::string text;
    bool literal = false;
  };
  bool rooted = false;  // starts with a separator
  std::vector<Name> names;
};

/// Reads a path pattern. A leading "$NAME", followed by a separator or the end, whose NAME
/// is a base-directory variable of the path resolver ("$HOME", "$APPDATA", ...), stands for
/// that folder of the application `identifier`; nothing when the folder is unknown on this
/// system, so the entry matches no path. Any other text is a pattern as it stands.
std::optional<PathPattern> expand_path_pattern(const std::string& pattern, const std::string& identifier);

/// True when the pattern (names: "*", "?", sets, "**" for any run of whole names) matches
/// the absolute, normalised `path`. With `literal_leading_dot`, a name's leading dot must
/// be matched by a dot in the pattern.
bool path_pattern_matches(const PathPattern& pattern, const std::string& path, bool literal_leading_dot);

/// "Not allowed to open path ..." by the rules of "open_path"; `identifier` is the
/// application's, for the variables of the patterns. Allowed, the absolute, normalised path
/// that was judged: the one to open, so that a ".." after a link cannot lead elsewhere.
Result<std::string> check_path_scope(const std::string& path, const std::optional<std::string>& program,
                                     const std::vector<OpenerScopeEntry>& allow,
                                     const std::vector<OpenerScopeEntry>& deny, bool literal_leading_dot,
                                     const std::string& identifier);

/// "Path doesn't have a parent", "path doesn't exist", "cannot make an empty path
/// absolute", the shell-item and shell texts; an empty list succeeds at once.
Result<void> reveal_items_in_dir(const std::vector<std::string>& paths);

/// The opener's managed state: the optional `requireLiteralLeadingDot`.
struct OpenerState {
  std::optional<bool> require_literal_leading_dot;
};

/// "open_url", "open_path", "reveal_item_in_dir".
std::span<const modules::CommandEntry> opener_commands();

}  // namespace harbor::plugins
