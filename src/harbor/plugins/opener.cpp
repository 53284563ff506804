// The opener plugin: links and files opened with the system's default handlers.
#include "harbor/plugins/opener.h"

#include <algorithm>
#include <filesystem>
#include <map>

#include "harbor/bridge/bridge.h"
#include "harbor/modules/base_directories.h"
#include "harbor/platform/shell.h"
#include "harbor/plugins/page_scripts.h"
#include "harbor/plugins/plugins.h"
#include "harbor/plugins/task.h"

namespace harbor::plugins {

namespace {

namespace fs = std::filesystem;

constexpr std::string_view kEntryType = "opener";

Result<AppCondition> decode_app(const JsonValue& entry) {
  auto it = entry.find("app");
  if (it == entry.end() || it->is_null()) return AppCondition{};
  if (it->is_boolean()) return AppCondition{it->get<bool>()};
  if (it->is_string()) return AppCondition{it->get<std::string>()};
  return make_error("the \"app\" condition matches none of its accepted forms: null, a boolean or a program name");
}

std::string with_program(std::string text, const std::optional<std::string>& program) {
  if (program) text += " with " + *program;
  return text;
}

// The command scope of the call's grants, then the opener's global scope, decoded.
struct ScopeLists {
  std::vector<OpenerScopeEntry> allow;
  std::vector<OpenerScopeEntry> deny;
};

Result<JsonValue> validate_entry(const JsonValue& value) {
  if (auto entry = decode_opener_scope_entry(value); !entry) return entry.take_error();
  return value;
}

Result<ScopeLists> collect_scope(const bridge::Invoke& invoke) {
  ScopeLists lists;
  const auto& store = invoke.app.context().access_rules;
  if (!store) return lists;
  auto add = [&](const acl::CollectedScope& scope) -> Result<void> {
    for (const auto& [from, to] : {std::pair{&scope.allow, &lists.allow}, std::pair{&scope.deny, &lists.deny}})
      for (const JsonValue& value : *from) {
        auto entry = decode_opener_scope_entry(value);
        if (!entry) return entry.take_error();
        to->push_back(std::move(entry).value());
      }
    return {};
  };
  if (invoke.grants) {
    auto command = store->collect_command_scope(*invoke.grants, kEntryType, validate_entry);
    if (!command) return command.take_error();
    if (auto r = add(*command); !r) return r.take_error();
  }
  auto global = store->collect_global_scope("opener", kEntryType, validate_entry);
  if (!global) return global.take_error();
  if (auto r = add(*global); !r) return r.take_error();
  return lists;
}

// The target ("url" or "path") and the optional program ("with") of an opening command.
struct OpenArgs {
  std::string target;
  std::optional<std::string> program;
};

Result<OpenArgs> open_args(const bridge::Invoke& invoke, std::string_view target_key) {
  auto target = invoke.string_arg(target_key);
  if (!target) return target.take_error();
  OpenArgs args{std::move(target).value(), std::nullopt};
  if (auto with = invoke.optional_arg("with")) {
    if (!with->is_string()) return invoke.invalid_arg("with", "invalid type, expected a string");
    args.program = with->get<std::string>();
  }
  return args;
}

// Checks the scope with `check`, which answers the target as it was judged, then opens
// that target, on a worker thread.
template <class Check>
void open_in_task(bridge::Invoke& invoke, std::string_view target_key, Check check) {
  auto args = open_args(invoke, target_key);
  if (!args) return invoke.reject(args.error().message);
  answer_in_task(invoke, [invoke, args = std::move(args).value(), check]() -> Result<JsonValue> {
    auto scope = collect_scope(invoke);
    if (!scope) return scope.take_error();
    Result<std::string> judged = check(args, *scope);
    if (!judged) return judged.take_error();
    if (auto r = platform::open_target(*judged, args.program); !r) return r.take_error();
    return JsonValue(nullptr);
  });
}

void run_open_url(bridge::Invoke& invoke) {
  open_in_task(invoke, "url", [](const OpenArgs& args, const ScopeLists& scope) -> Result<std::string> {
    if (auto r = check_url_scope(args.target, args.program, scope.allow, scope.deny); !r) return r.take_error();
    return args.target;
  });
}

void run_open_path(bridge::Invoke& invoke) {
  auto state = invoke.app.app().state<OpenerState>();
  const bool literal_dot = state && state->require_literal_leading_dot.value_or(false);
  open_in_task(invoke, "path", [literal_dot, identifier = invoke.app.config().identifier](const OpenArgs& args,
                                                                                         const ScopeLists& scope) {
    return check_path_scope(args.target, args.program, scope.allow, scope.deny, literal_dot, identifier);
  });
}

void run_reveal_item_in_dir(bridge::Invoke& invoke) {
  auto paths = invoke.arg("paths");
  if (!paths) return invoke.reject(paths.error().message);
  std::vector<std::string> list;
  const bool texts = paths->is_array() && std::all_of(paths->begin(), paths->end(), [](const JsonValue& p) { return p.is_string(); });
  if (!texts) return invoke.reject(invoke.invalid_arg("paths", "invalid type, expected a list of paths").message);
  for (const JsonValue& p : *paths) list.push_back(p.get<std::string>());
  answer_in_task(invoke, [list = std::move(list)]() -> Result<JsonValue> {
    if (auto r = reveal_items_in_dir(list); !r) return r.take_error();
    return JsonValue(nullptr);
  });
}

constexpr modules::CommandEntry kCommands[] = {
    {"open_url", run_open_url},
    {"open_path", run_open_path},
    {"reveal_item_in_dir", run_reveal_item_in_dir},
};

// Splits a "/"- (or "\"-) separated path into its names.
std::vector<std::string> components(const std::string& text) {
  std::vector<std::string> out;
  std::string current;
  for (char c : text) {
    if (c == '/' || c == '\\') {
      if (!current.empty()) out.push_back(std::move(current));
      current.clear();
    } else {
      current += c;
    }
  }
  if (!current.empty()) out.push_back(std::move(current));
  return out;
}

bool name_matches(const PathPattern::Name& pattern, const std::string& name, bool literal_leading_dot) {
  if (pattern.literal) return pattern.text == name;
  if (literal_leading_dot && !name.empty() && name[0] == '.' && (pattern.text.empty() || pattern.text[0] != '.'))
    return false;
  auto glob = support::compile_glob_pattern(pattern.text);
  return glob && glob->matches(name);
}

bool match_from(const std::vector<PathPattern::Name>& pattern, std::size_t p, const std::vector<std::string>& path,
                std::size_t n, bool literal_leading_dot) {
  if (p == pattern.size()) return n == path.size();
  if (!pattern[p].literal && pattern[p].text == "**") {
    for (std::size_t k = n; k <= path.size(); ++k) {
      if (k > n && literal_leading_dot && path[k - 1][0] == '.') break;
      if (match_from(pattern, p + 1, path, k, literal_leading_dot)) return true;
    }
    return false;
  }
  return n < path.size() && name_matches(pattern[p], path[n], literal_leading_dot) &&
         match_from(pattern, p + 1, path, n + 1, literal_leading_dot);
}

// Texts are UTF-8 on both systems; a path's narrow form on Windows is the code page's.
fs::path utf8_path(const std::string& text) { return fs::path(std::u8string(text.begin(), text.end())); }
std::string utf8_text(const std::u8string& text) { return std::string(text.begin(), text.end()); }

bool starts_with_separator(std::string_view text) { return !text.empty() && (text[0] == '/' || text[0] == '\\'); }

}  // namespace

bool app_condition_holds(const AppCondition& condition, const std::optional<std::string>& program) {
  if (std::holds_alternative<std::monostate>(condition)) return !program;
  if (const bool* any = std::get_if<bool>(&condition)) return *any;
  return program && *program == std::get<std::string>(condition);
}

Result<OpenerScopeEntry> decode_opener_scope_entry(const JsonValue& value) {
  if (value.is_object()) {
    for (auto [key, kind] : {std::pair{"url", OpenerScopeEntry::Kind::Url}, std::pair{"path", OpenerScopeEntry::Kind::Path}}) {
      auto it = value.find(key);
      if (it == value.end() || !it->is_string()) continue;
      auto app = decode_app(value);
      if (!app) return app.take_error();
      OpenerScopeEntry entry{kind, it->get<std::string>(), std::move(app).value(), std::nullopt};
      if (kind == OpenerScopeEntry::Kind::Url) {
        auto glob = support::compile_glob_pattern(entry.pattern);
        if (!glob) return glob.take_error();
        entry.url_glob = std::move(glob).value();
      }
      return entry;
    }
  }
  return make_error(
      "the scope entry matches none of its accepted forms: an object with \"url\" and \"app\", or with \"path\" and "
      "\"app\"");
}

Result<void> check_url_scope(const std::string& url, const std::optional<std::string>& program,
                             const std::vector<OpenerScopeEntry>& allow, const std::vector<OpenerScopeEntry>& deny) {
  auto matches = [&](const OpenerScopeEntry& e) {
    return e.kind == OpenerScopeEntry::Kind::Url && e.url_glob->matches(url) && app_condition_holds(e.app, program);
  };
  const bool allowed = std::none_of(deny.begin(), deny.end(), matches) && std::any_of(allow.begin(), allow.end(), matches);
  if (!allowed) return make_error(with_program("Not allowed to open url " + url, program));
  return {};
}

std::optional<PathPattern> expand_path_pattern(const std::string& pattern, const std::string& identifier) {
  PathPattern out;
  std::string_view rest = pattern;
  out.rooted = starts_with_separator(rest);
  const std::size_t end = std::min(pattern.find_first_of("/\\"), pattern.size());
  const auto code = pattern.starts_with('$') ? modules::base_directory_variable(rest.substr(1, end - 1)) : std::nullopt;
  if (code) {
    auto folder = modules::base_directory(*code, identifier);
    if (!folder) return std::nullopt;
    // The folder's names are matched as they are: a "[" or "*" in a user's folder name is no wildcard.
    const std::string normal = utf8_text(utf8_path(*folder).lexically_normal().generic_u8string());
    out.rooted = starts_with_separator(normal);
    for (auto& name : components(normal)) out.names.push_back({std::move(name), true});
    rest = rest.substr(end);
  }
  for (auto& name : components(std::string(rest))) out.names.push_back({std::move(name), false});
  return out;
}

bool path_pattern_matches(const PathPattern& pattern, const std::string& path, bool literal_leading_dot) {
  // A pattern and a path of different roots ("/" against "C:") never meet.
  if (pattern.rooted != starts_with_separator(path)) return false;
  return match_from(pattern.names, 0, components(path), 0, literal_leading_dot);
}

Result<std::string> check_path_scope(const std::string& path, const std::optional<std::string>& program,
                                     const std::vector<OpenerScopeEntry>& allow,
                                     const std::vector<OpenerScopeEntry>& deny, bool literal_leading_dot,
                                     const std::string& identifier) {
  // Matched in its absolute, normalised form, so "a/../b" cannot pass as a name inside "a".
  std::error_code ec;
  const fs::path absolute = fs::absolute(utf8_path(path), ec).lexically_normal();
  const std::string normal = utf8_text(absolute.generic_u8string());
  auto matches = [&](const OpenerScopeEntry& e) {
    if (e.kind != OpenerScopeEntry::Kind::Path) return false;
    auto pattern = expand_path_pattern(e.pattern, identifier);
    return pattern && path_pattern_matches(*pattern, normal, literal_leading_dot);
  };
  // The program test runs over every allow path entry, not only the one that matched.
  const bool program_allowed = std::any_of(allow.begin(), allow.end(), [&](const OpenerScopeEntry& e) {
    return e.kind == OpenerScopeEntry::Kind::Path && app_condition_holds(e.app, program);
  });
  const bool allowed = !ec && std::none_of(deny.begin(), deny.end(), matches) &&
                       std::any_of(allow.begin(), allow.end(), matches) && program_allowed;
  if (!allowed) return make_error(with_program("Not allowed to open path " + path, program));
  return utf8_text(absolute.u8string());
}

Result<void> reveal_items_in_dir(const std::vector<std::string>& paths) {
  std::vector<std::string> absolute;
  for (const auto& path : paths) {
    auto full = platform::absolute_shell_path(path);
    if (!full) return full.take_error();
    std::error_code ec;
    if (!fs::exists(fs::path(*full), ec)) return make_error("path doesn't exist");
    absolute.push_back(std::move(full).value());
  }
  if (absolute.empty()) return {};

  std::map<std::string, std::vector<std::string>> groups;
  for (const auto& path : absolute) {
    const fs::path p(path);
    if (!p.has_relative_path()) return make_error("Path doesn't have a parent: " + path);
    fs::path parent = p.parent_path();
    // A trailing separator names the folder itself, whose parent is one further up.
    if (!p.has_filename()) parent = parent.parent_path();
    groups[parent.string()].push_back(path);
  }
  platform::prepare_shell_thread();
  for (const auto& [folder, items] : groups) {
    std::error_code ec;
    const bool first_is_directory = fs::is_directory(fs::path(items.front()), ec);
    if (auto r = platform::show_items_in_folder(folder, items, first_is_directory); !r) return r;
  }
  return {};
}

std::span<const modules::CommandEntry> opener_commands() { return kCommands; }

PluginDescriptor init_opener_plugin(bool open_links_on_click) {
  auto setup = [](ApplicationHandle& app, const JsonValue* section) -> Result<void> {
    auto state = std::make_shared<OpenerState>();
    if (section && !section->is_null()) {
      if (!section->is_object()) return make_error("invalid configuration `plugins.opener`: expected an object");
      auto it = section->find("requireLiteralLeadingDot");
      if (it != section->end() && !it->is_null()) {
        if (!it->is_boolean())
          return make_error("invalid configuration `plugins.opener`: `requireLiteralLeadingDot`: expected a boolean");
        state->require_literal_leading_dot = it->get<bool>();
      }
    }
    app.app().manage(state);
    bridge::Bridge::of(app).register_module("opener", [](bridge::Invoke& invoke) {
      return modules::dispatch_command(kCommands, invoke);
    });
    return {};
  };
  std::vector<std::string> scripts;
  if (open_links_on_click) scripts.emplace_back(page_scripts::link_click);
  return make_plugin("opener", setup, std::move(scripts));
}

}  // namespace harbor::plugins
