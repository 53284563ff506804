/*
 * Cuts a path text into components and builds the answers of the other functions from that list,
 * using string work alone. For Windows rules windows_prefix() measures the prefix first, then
 * components() splits the rest into views with their end offsets. Those views point into the text
 * that was passed in, so that text must outlive the list and stay unchanged while it is read.
 * Rebuilding goes through append_name(), which decides where a separator belongs. Functions such
 * as normalize(), join_within() and resolve() also pass their result through simplified(), which
 * drops the verbatim prefix where the shorter form means the same.
 */
#include "harbor/support/path_rules.h"

#include <algorithm>
#include <array>

#include "harbor/support/utf.h"

namespace harbor::support::paths {
namespace {

bool is_ascii_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
char ascii_upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }
bool either_separator(char c) { return c == '\\' || c == '/'; }
// Device is left out on purpose: a form such as "//?/C:" is still split at both separators.
bool is_verbatim(PrefixKind kind) {
  return kind == PrefixKind::Verbatim || kind == PrefixKind::VerbatimUnc || kind == PrefixKind::VerbatimDisk;
}

// Offset of the next separator from `from`, or the end.
std::size_t next_separator(std::string_view p, std::size_t from, bool backslash_only) {
  for (std::size_t i = from; i < p.size(); ++i)
    if (p[i] == '\\' || (!backslash_only && p[i] == '/')) return i;
  return p.size();
}

// The length of a Windows prefix at the start of `p`, 0 when there is none. Only the
// literal "\\?\" form is verbatim (the system passes it on unparsed, so only "\"
// separates inside it); the other two-separator forms accept either separator.
std::size_t windows_prefix(std::string_view p, PrefixKind& kind) {
  if (p.starts_with(R"(\\?\)")) {
    const std::string_view rest = p.substr(4);
    if (rest.starts_with(R"(UNC\)")) {
      kind = PrefixKind::VerbatimUnc;
      // Offset 8 is just past "\\?\UNC\". In "\\?\UNC\srv\data\x" the server ends at 11 and the
      // share at 16, so the prefix is 16 long and "\x" is left as root and name. If the share is
      // missing, the whole text is the prefix.
      const std::size_t server_end = next_separator(p, 8, true);
      if (server_end == p.size()) return p.size();
      return next_separator(p, server_end + 1, true);
    }
    // The colon must end the text or be followed by "\". "\\?\C:foo" is therefore no drive but a
    // plain verbatim name, "C:foo".
    if (rest.size() >= 2 && is_ascii_alpha(rest[0]) && rest[1] == ':' && (rest.size() == 2 || rest[2] == '\\')) {
      kind = PrefixKind::VerbatimDisk;
      return 6;
    }
    kind = PrefixKind::Verbatim;
    return next_separator(p, 4, true);
  }
  if (p.size() >= 2 && either_separator(p[0]) && either_separator(p[1])) {
    // Tested before the UNC form, which would otherwise take "." or "?" for a server name. The
    // exact "\\?\" spelling was handled above, so "?" gets here only when at least one of the
    // separators is "/".
    if (p.size() >= 4 && (p[2] == '.' || p[2] == '?') && either_separator(p[3])) {
      kind = PrefixKind::Device;
      return next_separator(p, 4, false);
    }
    const std::size_t server_end = next_separator(p, 2, false);
    if (server_end == 2) return 0;  // no server: a root followed by empty pieces
    kind = PrefixKind::Unc;
    if (server_end == p.size()) return p.size();
    return next_separator(p, server_end + 1, false);
  }
  // The separator after the colon is not counted: "C:\a" gives 2, which lets components() report
  // the root on its own and tells it apart from "C:a".
  if (p.size() >= 2 && is_ascii_alpha(p[0]) && p[1] == ':') {
    kind = PrefixKind::Disk;
    return 2;
  }
  return 0;
}

// "C:" followed directly by a name is relative to that drive's current directory. Callers ask this
// so that they don't insert a separator and turn "C:a" into the rooted "C:\a".
bool is_bare_drive(const std::vector<Component>& comps) {
  return comps.size() == 1 && comps[0].kind == ComponentKind::Prefix && comps[0].prefix == PrefixKind::Disk;
}

// Appends a name after a separator, left out after nothing, a separator or a bare drive.
void append_name(std::string& out, bool bare_drive, std::string_view name, Style style) {
  // An empty name still gets its separator, so joining "" onto "a" under POSIX rules gives "a/".
  if (!out.empty() && !is_separator(out.back(), style) && !bare_drive) out += separator(style);
  out += name;
}

constexpr std::array<std::string_view, 22> kReservedNames = {
    "AUX",  "NUL",  "PRN",  "CON",  "COM1", "COM2", "COM3", "COM4", "COM5", "COM6", "COM7",
    "COM8", "COM9", "LPT1", "LPT2", "LPT3", "LPT4", "LPT5", "LPT6", "LPT7", "LPT8", "LPT9"};

// A name the Win32 layer passes on unchanged, so that it means the same with or without
// the verbatim prefix.
bool is_plain_win32_name(std::string_view name) {
  // The limit counts UTF-16 units, not bytes, hence the conversion before measuring.
  if (name.empty() || support::utf8_to_utf16(name).size() > 255) return false;
  // Read as unsigned char so that bytes of multi-byte UTF-8 characters, 128 and up, don't compare
  // as negative and count as control characters.
  for (unsigned char c : name) {
    if (c < 32) return false;
    if (std::string_view(R"("*/:<>?\|)").find(static_cast<char>(c)) != std::string_view::npos) return false;
  }
  // Win32 strips trailing spaces and dots, so "a." without the verbatim prefix would reach the
  // file "a".
  if (name.back() == ' ' || name.back() == '.') return false;
  return !is_reserved_device_name(name);
}

// A path text rebuilt from components by `map`, which names each component's text (or
// nothing to leave it out).
template <class Map>
std::string rebuild(std::string_view path, Style style, Map map) {
  std::string out;
  for (const auto& c : components(path, style))
    if (auto piece = map(c)) append_name(out, false, *piece, style);
  return out;
}

}  // namespace

char separator(Style style) { return style == Style::Windows ? '\\' : '/'; }
char delimiter(Style style) { return style == Style::Windows ? ';' : ':'; }
bool is_separator(char c, Style style) { return c == '/' || (style == Style::Windows && c == '\\'); }

// Walks the text once from left to right. "C:\a\.\b" gives the prefix "C:" (end 2), the root (end
// 3), "a" (end 4) and "b" (end 8). The field "prefix" carries meaning only when the kind is
// Prefix; elsewhere it keeps its default, Disk, so test the kind first.
std::vector<Component> components(std::string_view path, Style style) {
  std::vector<Component> out;
  std::size_t pos = 0;
  bool verbatim = false;
  if (style == Style::Windows) {
    PrefixKind kind{};
    if (std::size_t len = windows_prefix(path, kind)) {
      out.push_back({ComponentKind::Prefix, path.substr(0, len), len, kind});
      pos = len;
      verbatim = is_verbatim(kind);
    }
  }
  // Inside a verbatim path "/" is an ordinary character of a name, so "\\?\C:\a/b" holds the
  // single name "a/b".
  auto sep = [&](char c) { return verbatim ? c == '\\' : is_separator(c, style); };
  const bool has_root = pos < path.size() && sep(path[pos]);
  if (has_root) {
    out.push_back({ComponentKind::Root, path.substr(pos, 1), pos + 1});
    ++pos;
  }
  bool first = true;
  while (pos < path.size()) {
    std::size_t end = pos;
    while (end < path.size() && !sep(path[end])) ++end;
    const std::string_view piece = path.substr(pos, end - pos);
    if (piece == ".") {
      // A leading "." is kept only without a root, as in "./a" or "C:.\a". In a verbatim path "."
      // is not resolved by the system, so it is reported wherever it stands.
      if (verbatim || (first && !has_root)) out.push_back({ComponentKind::CurDir, piece, end});
    } else if (piece == "..") {
      out.push_back({ComponentKind::ParentDir, piece, end});
    } else if (!piece.empty()) {
      out.push_back({ComponentKind::Name, piece, end});
    }
    if (!piece.empty()) first = false;
    // Steps over the separator. For the last piece this lands one past the size, which ends the
    // loop.
    pos = end + 1;
  }
  return out;
}

bool is_absolute(std::string_view path, Style style) {
  if (style == Style::Posix) return path.starts_with('/');
  const auto comps = components(path, style);
  if (comps.empty() || comps[0].kind != ComponentKind::Prefix) return false;
  // Each prefix other than a plain drive fixes its place without a root. "C:a" and "C:" fail the
  // next test, as they depend on the drive's current directory.
  if (comps[0].prefix != PrefixKind::Disk) return true;
  return comps.size() > 1 && comps[1].kind == ComponentKind::Root;
}

std::string join_onto(std::string_view base, std::string_view path, Style style) {
  const auto path_comps = components(path, style);
  const bool path_prefixed = !path_comps.empty() && path_comps[0].kind == ComponentKind::Prefix;
  // The prefix test also catches "C:a", which is not absolute but can't follow another base.
  if (is_absolute(path, style) || path_prefixed) return std::string(path);
  // Reached only under Windows rules, since a leading "/" is already absolute under POSIX. Joining
  // "\b" onto "C:\a" gives "C:\b".
  if (!path.empty() && is_separator(path[0], style)) {
    const auto base_comps = components(base, style);
    std::string out;
    if (!base_comps.empty() && base_comps[0].kind == ComponentKind::Prefix) out = base_comps[0].text;
    return out + std::string(path);
  }
  std::string out(base);
  append_name(out, is_bare_drive(components(base, style)), path, style);
  return out;
}

std::string simplified(std::string path, Style style) {
  if (style != Style::Windows || !path.starts_with(R"(\\?\)")) return path;
  // The views in the list point into the by-value parameter, so the path must not be changed
  // before the checks below are done.
  const auto comps = components(path, style);
  // Without its root, "C:" would name the drive's current directory instead.
  if (comps.size() < 2 || comps[0].kind != ComponentKind::Prefix || comps[0].prefix != PrefixKind::VerbatimDisk ||
      comps[1].kind != ComponentKind::Root)
    return path;
  // Text that utf8_scrub() would alter keeps its verbatim form.
  if (support::utf8_scrub(path) != path) return path;
  // Starts after the prefix and the root. One unsuitable component keeps the whole path verbatim:
  // "." or ".." would be resolved in the short form, and a name holding "/" would be split.
  for (std::size_t i = 2; i < comps.size(); ++i)
    if (comps[i].kind != ComponentKind::Name || !is_plain_win32_name(comps[i].text)) return path;
  return path.substr(4);
}

std::string normalize_components(std::string_view path, Style style) {
  std::string out;
  // Each mark is taken before the separator is added, so shrinking to it removes both. For
  // "a/b/../c" the marks are 0 and 1; ".." cuts "a/b" back to "a", and "c" then gives "a/c".
  std::vector<std::size_t> name_marks;  // out's length before each kept name
  std::size_t drive_len = 0;            // a drive prefix's length, while no root follows
  for (const auto& c : components(path, style)) {
    switch (c.kind) {
      case ComponentKind::Prefix:
        out += c.text;
        if (c.prefix == PrefixKind::Disk) drive_len = out.size();
        break;
      case ComponentKind::Root:
        out += separator(style);
        break;
      case ComponentKind::CurDir:
        break;
      case ComponentKind::ParentDir:
        // Takes back a name, never the root or the prefix: ".." at the top stays there.
        if (!name_marks.empty()) {
          out.resize(name_marks.back());
          name_marks.pop_back();
        }
        break;
      case ComponentKind::Name:
        name_marks.push_back(out.size());
        // The length equals drive_len only while nothing follows the drive. "C:a\..\b" shrinks
        // back to "C:" and becomes "C:b", not "C:\b".
        append_name(out, drive_len != 0 && out.size() == drive_len, c.text, style);
        break;
    }
  }
  return out;
}

std::string normalize(std::string_view path, Style style) {
  std::string out = simplified(normalize_components(path, style), style);
  // Read from the input, because normalize_components() drops a trailing separator.
  const bool trailing = !path.empty() && is_separator(path.back(), style);
  // Examples under POSIX rules: "a/.." gives an empty text, while "a/../" gives "./".
  if (out.empty()) {
    if (path == "..") return "..";
    if (path == "." || path.empty()) return ".";
    // A directory mark on a path that normalises to nothing names the current directory,
    // not the root that a lone separator would name.
    return trailing ? std::string(".") + separator(style) : std::string();
  }
  if (trailing && out.back() != separator(style)) out += separator(style);
  return out;
}

std::string join(const std::vector<std::string>& parts, Style style) {
  std::string text;
  for (const auto& part : parts) {
    // Skipped because the separator added below would otherwise turn {"", "a"} into the rooted
    // "/a".
    if (part.empty()) continue;
    text += part;
    // Pieces are glued as text, so a later rooted element doesn't replace the earlier ones as it
    // does in join_onto(): {"a", "/b"} gives "a/b". A drive also gains a root here: {"C:", "a"}
    // gives "C:\a".
    if (!is_separator(part.back(), style)) text += separator(style);
  }
  std::string out = simplified(normalize_components(text, style), style);
  return out.empty() ? "." : out;
}

// The base is copied as it stands and marks are kept only for names from the path, so ".." can't
// shorten the base: "a/../../b" on "/r" gives "/r/b". A rooted or prefixed path takes the other
// branch and follows the rules of join_onto() instead.
std::string join_within(std::string_view base, std::string_view path, Style style) {
  const auto comps = components(path, style);
  const bool rooted = !path.empty() && is_separator(path[0], style);
  if (rooted || (!comps.empty() && comps[0].kind == ComponentKind::Prefix))
    return simplified(join_onto(base, path, style), style);
  std::string out(base);
  const bool bare_drive = is_bare_drive(components(base, style));
  std::vector<std::size_t> name_marks;
  for (const auto& c : comps) {
    if (c.kind == ComponentKind::ParentDir) {
      if (!name_marks.empty()) {
        out.resize(name_marks.back());
        name_marks.pop_back();
      }
    } else if (c.kind == ComponentKind::Name) {
      name_marks.push_back(out.size());
      // The size test limits the missing separator to the name right after the drive: "a\b" on
      // "C:" gives "C:a\b".
      append_name(out, bare_drive && out.size() == base.size(), c.text, style);
    }
  }
  return simplified(std::move(out), style);
}

std::string resolve(std::string_view current_dir, const std::vector<std::string>& parts, Style style) {
  std::string base(current_dir);
  // Folds from left to right, so an absolute part discards what came before it. Normalizing waits
  // until the end, which lets ".." in a part take back names of the current directory.
  for (const auto& part : parts) base = join_onto(base, part, style);
  return simplified(normalize_components(base, style), style);
}

Result<std::string> dirname(std::string_view path, Style style) {
  const auto comps = components(path, style);
  if (comps.empty() || comps.back().kind == ComponentKind::Prefix || comps.back().kind == ComponentKind::Root)
    return make_error("path does not have a parent");
  if (comps.size() == 1) return std::string();
  // Cutting at the end offset of the component before the last also drops the separators between
  // them: "/a//b/" gives "/a", and "/a" gives "/". A lone component has no predecessor and was
  // answered with an empty text above.
  return simplified(std::string(path.substr(0, comps[comps.size() - 2].end)), style);
}

Result<std::string> extname(std::string_view path, Style style) {
  const auto comps = components(path, style);
  if (!comps.empty() && comps.back().kind == ComponentKind::Name) {
    const std::string_view name = comps.back().text;
    const std::size_t dot = name.rfind('.');
    // A leading dot belongs to the name, so ".profile" has no extension. "a." succeeds with an
    // empty one, and "a.tar.gz" gives "gz".
    if (dot != std::string_view::npos && dot != 0) return std::string(name.substr(dot + 1));
  }
  return make_error("path does not have an extension");
}

Result<std::string> basename(std::string_view path, const std::optional<std::string>& ext, Style style) {
  const auto comps = components(path, style);
  if (comps.empty() || comps.back().kind != ComponentKind::Name) return make_error("path does not have a basename");
  std::string_view name = comps.back().text;
  // The text is cut exactly as given, dot included: ".rs" turns "main.rs" into "main", while "rs"
  // leaves "main.".
  if (ext && name.ends_with(*ext)) name.remove_suffix(ext->size());
  return std::string(name);
}

std::string resource_path(std::string_view root, std::string_view path, Style style) {
  // A verbatim name may hold "/", which separates again once the answer is read without
  // the verbatim prefix: its pieces are rewritten too, so nothing climbs out of `root`.
  std::string relative = rebuild(path, style, [&](const Component& c) -> std::optional<std::string> {
    switch (c.kind) {
      case ComponentKind::Root:
        return "_root_";
      case ComponentKind::ParentDir:
        return "_up_";
      case ComponentKind::Name:
        // The name is parsed a second time as a path of its own. Under Windows rules the verbatim
        // name "a/../b" becomes "a\_up_\b".
        return rebuild(c.text, style,
                       [](const Component& inner) -> std::optional<std::string> {
                         if (inner.kind == ComponentKind::ParentDir) return "_up_";
                         if (inner.kind == ComponentKind::Name) return std::string(inner.text);
                         return std::nullopt;
                       });
      default:
        return std::nullopt;
    }
  });
  std::string out(root);
  if (!relative.empty()) append_name(out, false, relative, style);
  return out;
}

// Under POSIX rules the joined path is the answer. Under Windows rules "tool" and "tool.bin" both
// become "tool.exe", and ".tool" becomes ".tool.exe", as its leading dot starts no extension.
std::string external_binary(std::string_view executable_dir, std::string_view name, Style style) {
  std::string out = join_within(executable_dir, name, style);
  if (style != Style::Windows) return out;
  const auto comps = components(out, style);
  if (comps.empty() || comps.back().kind != ComponentKind::Name) return out;
  const Component& last = comps.back();
  // Positions are worked out as offsets into "out" because the views in the list no longer hold
  // once it is reassigned below.
  const std::size_t begin = last.end - last.text.size();
  const std::size_t dot = last.text.rfind('.');
  // The comparison is case-sensitive, so "tool.EXE" is rewritten to "tool.exe".
  if (dot != std::string_view::npos && dot != 0 && last.text.substr(dot + 1) == "exe") return out;
  const std::size_t stem_end = (dot != std::string_view::npos && dot != 0) ? begin + dot : last.end;
  out = out.substr(0, stem_end) + ".exe" + out.substr(last.end);
  // The new ending can make a shorter form possible: "\\?\C:\x." had to stay verbatim, but
  // "\\?\C:\x.exe" becomes "C:\x.exe".
  return simplified(std::move(out), style);
}

bool is_reserved_device_name(std::string_view name) {
  // Without a dot rfind() gives npos, and min() then keeps the whole name. "com1 .txt" is cut to
  // "com1 ", and the loop removes the space.
  std::string_view stem = name.substr(0, std::min(name.size(), name.rfind('.')));
  while (!stem.empty() && (stem.back() == '.' || stem.back() == ' ')) stem.remove_suffix(1);
  return std::any_of(kReservedNames.begin(), kReservedNames.end(), [&](std::string_view reserved) {
    // Sizes are compared first because std::equal() would otherwise read past a shorter reserved
    // name. Only the given name is upper-cased, so the table entries must stay in upper case.
    return stem.size() == reserved.size() &&
           std::equal(stem.begin(), stem.end(), reserved.begin(), [](char a, char b) { return ascii_upper(a) == b; });
  });
}

}  // namespace harbor::support::paths
