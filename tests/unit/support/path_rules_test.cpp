// Path texts on Windows and POSIX rules: components, joining, normalising, the verbatim
// simplification and the reserved device names. Both rule sets run on every host.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "harbor/support/path_rules.h"

namespace {

namespace paths = harbor::support::paths;
using paths::ComponentKind;
using paths::PrefixKind;
using paths::Style;

constexpr Style W = Style::Windows;
constexpr Style P = Style::Posix;

// A result as text, failures marked so that a case can expect either.
std::string outcome(const harbor::Result<std::string>& r) { return r ? *r : "error: " + r.error().message; }

TEST(PathRules, WindowsComponents) {
  struct Case {
    std::string path;
    std::vector<std::pair<ComponentKind, std::string>> expected;
  };
  // Repeated separators, a `.` in the middle and a trailing separator yield no component, so
  // `a//./b/` is just `a` and `b`. A leading `.` is kept, and `..` is reported rather than
  // resolved. The prefix keeps its own spelling: `//server/share` stays with forward slashes.
  const Case cases[] = {
      {R"(C:\a\b)", {{ComponentKind::Prefix, "C:"}, {ComponentKind::Root, "\\"}, {ComponentKind::Name, "a"}, {ComponentKind::Name, "b"}}},
      {"C:a", {{ComponentKind::Prefix, "C:"}, {ComponentKind::Name, "a"}}},
      {"a//./b/", {{ComponentKind::Name, "a"}, {ComponentKind::Name, "b"}}},
      {"./a/..", {{ComponentKind::CurDir, "."}, {ComponentKind::Name, "a"}, {ComponentKind::ParentDir, ".."}}},
      {R"(\\server\share\x)", {{ComponentKind::Prefix, R"(\\server\share)"}, {ComponentKind::Root, "\\"}, {ComponentKind::Name, "x"}}},
      {"//server/share", {{ComponentKind::Prefix, "//server/share"}}},
      {R"(\\.\pipe\name)", {{ComponentKind::Prefix, R"(\\.\pipe)"}, {ComponentKind::Root, "\\"}, {ComponentKind::Name, "name"}}},
      {R"(\\?\UNC\srv\shr\a)", {{ComponentKind::Prefix, R"(\\?\UNC\srv\shr)"}, {ComponentKind::Root, "\\"}, {ComponentKind::Name, "a"}}},
      // Inside a verbatim path only "\" separates and "." counts.
      {R"(\\?\C:\a/b\.\c)", {{ComponentKind::Prefix, R"(\\?\C:)"}, {ComponentKind::Root, "\\"}, {ComponentKind::Name, "a/b"},
                             {ComponentKind::CurDir, "."}, {ComponentKind::Name, "c"}}},
      {R"(\\?\pictures\x)", {{ComponentKind::Prefix, R"(\\?\pictures)"}, {ComponentKind::Root, "\\"}, {ComponentKind::Name, "x"}}},
      {"/", {{ComponentKind::Root, "/"}}},
  };
  for (const auto& c : cases) {
    std::vector<std::pair<ComponentKind, std::string>> got;
    // Only kind and text are compared in this loop; the kind of prefix is checked below on
    // separate paths.
    for (const auto& comp : paths::components(c.path, W)) got.emplace_back(comp.kind, std::string(comp.text));
    EXPECT_EQ(got, c.expected) << c.path;
  }
  EXPECT_EQ(paths::components(R"(\\?\UNC\srv\shr)", W)[0].prefix, PrefixKind::VerbatimUnc);
  EXPECT_EQ(paths::components(R"(\\?\C:\)", W)[0].prefix, PrefixKind::VerbatimDisk);
  EXPECT_EQ(paths::components(R"(\\.\COM1)", W)[0].prefix, PrefixKind::Device);
  // On POSIX rules a backslash is part of a name and there are no prefixes.
  ASSERT_EQ(paths::components(R"(C:\a)", P).size(), 1u);
  // With no prefix and no separator recognised, `C:\a` is a single name.
  EXPECT_EQ(paths::components(R"(C:\a)", P)[0].kind, ComponentKind::Name);
}

TEST(PathRules, IsAbsolute) {
  // A drive alone or a root alone is not enough: `C:a` depends on the current directory of drive
  // C, and `\a` on the current drive. A share, device or verbatim prefix counts as absolute by
  // itself.
  const std::pair<const char*, bool> windows[] = {
      {R"(C:\a)", true},   {"C:/a", true},           {"C:a", false},           {"C:", false},
      {R"(\a)", false},    {"/a", false},            {"a", false},             {R"(\\server\share)", true},
      {R"(\\?\x)", true},  {R"(\\.\pipe\x)", true},  {"//server/share/x", true}, {"", false}};
  for (const auto& [path, absolute] : windows) EXPECT_EQ(paths::is_absolute(path, W), absolute) << path;
  EXPECT_TRUE(paths::is_absolute("/a", P));
  EXPECT_FALSE(paths::is_absolute(R"(C:\a)", P));
}

TEST(PathRules, Simplified) {
  // 255 is the longest name that may lose the prefix; the case with one more `n` keeps it.
  const std::string long_name(255, 'n');
  // The prefix goes only if the shorter text names the same file. `\\?\C:` would turn into a
  // drive-relative path, and Windows drops a final dot or space from an ordinary path. `com0` and
  // `LPT10` are not device names, so they do not hold the prefix in place.
  const std::pair<std::string, std::string> cases[] = {
      {R"(\\?\C:\a\b)", R"(C:\a\b)"},
      {R"(\\?\C:\)", R"(C:\)"},
      {R"(\\?\C:\com0\LPT10)", R"(C:\com0\LPT10)"},
      {R"(\\?\C:\)" + long_name, R"(C:\)" + long_name},
      // Each of these would name something else, or nothing, without the verbatim prefix.
      {R"(\\?\C:)", R"(\\?\C:)"},
      {R"(\\?\C:\)" + long_name + "n", R"(\\?\C:\)" + long_name + "n"},
      {R"(\\?\C:\a.)", R"(\\?\C:\a.)"},
      {R"(\\?\C:\a )", R"(\\?\C:\a )"},
      {R"(\\?\C:\a/b)", R"(\\?\C:\a/b)"},
      {R"(\\?\C:\a<b)", R"(\\?\C:\a<b)"},
      {R"(\\?\C:\a"b)", R"(\\?\C:\a"b)"},
      {"\\\\?\\C:\\a\x01", "\\\\?\\C:\\a\x01"},
      {R"(\\?\C:\a\.\b)", R"(\\?\C:\a\.\b)"},
      {R"(\\?\C:\a\..\b)", R"(\\?\C:\a\..\b)"},
      {R"(\\?\C:\aux)", R"(\\?\C:\aux)"},
      {R"(\\?\C:\Con.txt)", R"(\\?\C:\Con.txt)"},
      {R"(\\?\C:\con .txt)", R"(\\?\C:\con .txt)"},
      {R"(\\?\C:\x\lpt9.log)", R"(\\?\C:\x\lpt9.log)"},
      {"\\\\?\\C:\\a\xff", "\\\\?\\C:\\a\xff"},
      {R"(\\?\UNC\srv\shr\a)", R"(\\?\UNC\srv\shr\a)"},
      {R"(\\?\Volume{1}\a)", R"(\\?\Volume{1}\a)"},
      {R"(C:\a)", R"(C:\a)"},
  };
  for (const auto& [path, expected] : cases) EXPECT_EQ(paths::simplified(path, W), expected) << path;
  // On POSIX rules the text is an ordinary name and comes back unchanged.
  EXPECT_EQ(paths::simplified(R"(\\?\C:\a)", P), R"(\\?\C:\a)");
}

TEST(PathRules, ReservedDeviceNames) {
  // Case does not matter, and one extension is looked past: `con.txt` is reserved, while
  // `con.txt.bak` below is not. Spaces or dots after the device name do not hide it.
  for (const char* name : {"AUX", "nul", "Prn", "con", "COM1", "com9", "LPT1", "lpt9", "con.txt", "aux .x", "CON..."})
    EXPECT_TRUE(paths::is_reserved_device_name(name)) << name;
  // The number is a single digit from 1 to 9, which leaves out `COM0` and `LPT10`. A name that
  // only contains a device name is free.
  for (const char* name : {"COM0", "LPT10", "console", "xcon", "con.txt.bak", "", "CO", ".con"})
    EXPECT_FALSE(paths::is_reserved_device_name(name)) << name;
}

TEST(PathRules, Normalize) {
  // A `..` removes the name before it and is dropped when there is none, so `../x` gives `x` and
  // `C:\..\..\x` gives `C:\x`. Alone, `..` stays. A trailing separator is kept, which is why
  // `a/../` gives `.\` but `a/..` an empty text. The verbatim prefix goes last, under the rules of
  // `simplified`: `\\?\C:\a\..\b` becomes `C:\b`, while `con` keeps it.
  const std::pair<const char*, const char*> windows[] = {
      {"..", ".."},
      {".", "."},
      {"", "."},
      {"./", ".\\"},
      {"a/../", ".\\"},
      {"a/..", ""},
      {"../x", "x"},
      {R"(C:\)", R"(C:\)"},
      {"C:/", R"(C:\)"},
      {R"(C:\\)", R"(C:\)"},
      {"a/./b/../c", R"(a\c)"},
      {R"(a\b\)", R"(a\b\)"},
      {"/a/b/..", R"(\a)"},
      {R"(C:\..\..\x)", R"(C:\x)"},
      {R"(C:x\..\y)", "C:y"},
      {R"(\\server\share\x\..\)", R"(\\server\share\)"},
      {R"(\\?\C:\a\..\b)", R"(C:\b)"},
      {R"(\\?\C:\con)", R"(\\?\C:\con)"},
  };
  for (const auto& [path, expected] : windows) EXPECT_EQ(paths::normalize(path, W), expected) << path;
  // The same rules with `/` as the only separator: the backslash in `a\b` is left alone, and
  // climbing above `/` stays at `/`.
  const std::pair<const char*, const char*> posix[] = {
      {"/a/../..", "/"}, {"a/b/", "a/b/"}, {R"(a\b)", R"(a\b)"}, {"//a//b", "/a/b"}, {"..", ".."}, {"x/../", "./"}};
  for (const auto& [path, expected] : posix) EXPECT_EQ(paths::normalize(path, P), expected) << path;
}

TEST(PathRules, Join) {
  using Parts = std::vector<std::string>;
  // Parts are put together as text and then normalised, and empty ones are skipped. A part that
  // starts with a separator does not start over: `a/` and `/b` give `a\b`. In the last case the
  // first `..` removes `a`, the second finds nothing, and `b` remains.
  const std::pair<Parts, const char*> windows[] = {
      {{}, "."},
      {{"", ""}, "."},
      {{"..", "x"}, "x"},
      {{"a", "", "b"}, R"(a\b)"},
      {{"a/", "/b"}, R"(a\b)"},
      {{R"(C:\)", "x", "y.txt"}, R"(C:\x\y.txt)"},
      {{"a", "..", "..", "b"}, "b"},
  };
  for (const auto& [parts, expected] : windows) EXPECT_EQ(paths::join(parts, W), expected);
  EXPECT_EQ(paths::join({"/usr", "lib/", "x"}, P), "/usr/lib/x");
}

TEST(PathRules, JoinOnto) {
  // Here, unlike in `join`, the second path can replace the first. One with its own drive replaces
  // the base entirely, and a rooted one keeps only the prefix of the base: `C:\base` and `\top`
  // give `C:\top`. Nothing is normalised, so `/top` keeps its slash. After a bare `C:` no
  // separator is added, as `C:\x` would be a different place from `C:x`.
  const std::tuple<const char*, const char*, const char*> windows[] = {
      {R"(C:\base)", "x", R"(C:\base\x)"},
      {R"(C:\base\)", "x", R"(C:\base\x)"},
      {"", "x", "x"},
      {"C:", "x", "C:x"},
      {R"(C:\base)", R"(D:\y)", R"(D:\y)"},
      {R"(C:\base)", "D:y", "D:y"},
      {R"(C:\base)", R"(\top)", R"(C:\top)"},
      {R"(\\srv\shr\base)", "/top", R"(\\srv\shr/top)"},
      {"base", R"(\top)", R"(\top)"},
  };
  for (const auto& [base, path, expected] : windows) EXPECT_EQ(paths::join_onto(base, path, W), expected) << base << " + " << path;
  EXPECT_EQ(paths::join_onto("/base", "x", P), "/base/x");
  EXPECT_EQ(paths::join_onto("/base", "/x", P), "/x");
}

TEST(PathRules, JoinWithinNeverClimbsOutOfTheBase) {
  // A `..` can only remove what the path itself has added. In `a\..\..\x` the first takes `a`
  // away, the second has nothing left to take, and `x` lands directly under the base. An absolute
  // path replaces the base, and a verbatim base comes back simplified.
  const std::tuple<const char*, const char*, const char*> windows[] = {
      {R"(C:\Docs)", R"(a\..\..\x)", R"(C:\Docs\x)"},
      {R"(C:\Docs)", "../../..", R"(C:\Docs)"},
      {R"(C:\Docs)", "x/./y", R"(C:\Docs\x\y)"},
      {R"(C:\Docs)", R"(D:\abs)", R"(D:\abs)"},
      {R"(\\?\C:\Docs)", "x", R"(C:\Docs\x)"},
  };
  for (const auto& [base, path, expected] : windows) EXPECT_EQ(paths::join_within(base, path, W), expected) << path;
  // Both leading `..` are dropped while the names after them are kept, below the base.
  EXPECT_EQ(paths::join_within("/home/u/Music", "../../etc/passwd", P), "/home/u/Music/etc/passwd");
}

TEST(PathRules, Resolve) {
  using Parts = std::vector<std::string>;
  // Starts from the directory passed first and applies the parts from left to right. An absolute
  // part starts over, as `D:\x` does; `\top` takes only the drive from the start, and a `..` at
  // the root stays there. With no parts the result is the starting directory.
  const std::pair<Parts, const char*> windows[] = {
      {{}, R"(C:\work)"},
      {{"a", "..", "b"}, R"(C:\work\b)"},
      {{R"(D:\x)", "y"}, R"(D:\x\y)"},
      {{R"(\top)"}, R"(C:\top)"},
      {{"..", "..", ".."}, R"(C:\)"},
      {{R"(\\?\C:\v)", "w"}, R"(C:\v\w)"},
  };
  for (const auto& [parts, expected] : windows) EXPECT_EQ(paths::resolve(R"(C:\work)", parts, W), expected);
  // `../..` climbs from `/home/u` to `/`, the next `..` stays there, and `tmp` is added.
  EXPECT_EQ(paths::resolve("/home/u", {"../..", "..", "tmp"}, P), "/tmp");
}

TEST(PathRules, DirnameExtnameBasename) {
  // An empty parent is a valid answer: `a` gives an empty text, whereas an empty path, a bare
  // prefix or a root has no parent and fails. The last component is cut off as text, so `a/..`
  // gives `a`.
  const std::pair<const char*, const char*> dirnames[] = {
      {"a", ""},           {"", "error: path does not have a parent"},    {R"(C:\)", "error: path does not have a parent"},
      {"C:", "error: path does not have a parent"},                      {R"(C:\a\b)", R"(C:\a)"},
      {"/a", "/"},         {R"(\\?\C:\x\y)", R"(C:\x)"},                  {"C:x", "C:"},
      {"a/b/", "a"},       {R"(\\srv\shr)", "error: path does not have a parent"}, {"a/..", "a"}};
  for (const auto& [path, expected] : dirnames) EXPECT_EQ(outcome(paths::dirname(path, W)), expected) << path;

  // A dot at the start of a name does not begin an extension, and a dot in a directory does not
  // count. `a.` has an extension that is empty, which differs from having none.
  const std::pair<const char*, const char*> extnames[] = {
      {".bashrc", "error: path does not have an extension"}, {"a.tar.gz", "gz"}, {"a.", ""}, {".a.b", "b"},
      {"a", "error: path does not have an extension"},       {R"(C:\)", "error: path does not have an extension"},
      {R"(dir.d\file)", "error: path does not have an extension"}, {"..", "error: path does not have an extension"}};
  for (const auto& [path, expected] : extnames) EXPECT_EQ(outcome(paths::extname(path, W)), expected) << path;

  // The suffix is removed only on an exact match with case, so `.txt` stays on `a.TXT`. It may be
  // the whole name, which leaves an empty text. A trailing separator is ignored.
  const std::tuple<const char*, std::optional<std::string>, const char*> basenames[] = {
      {"a.txt", "a.txt", ""},
      {"a.TXT", ".txt", "a.TXT"},
      {R"(x\a.txt)", ".txt", "a"},
      {R"(x\y\)", std::nullopt, "y"},
      {R"(C:\)", std::nullopt, "error: path does not have a basename"},
      {"..", std::nullopt, "error: path does not have a basename"},
      {"", std::nullopt, "error: path does not have a basename"},
  };
  for (const auto& [path, ext, expected] : basenames) EXPECT_EQ(outcome(paths::basename(path, ext, W)), expected) << path;
  EXPECT_EQ(outcome(paths::dirname("/", P)), "error: path does not have a parent");
  EXPECT_EQ(outcome(paths::basename(R"(a\b)", std::nullopt, P)), R"(a\b)");
}

TEST(PathRules, ResourcePathStaysUnderTheRoot) {
  // Nothing is resolved here; steps that would leave the root become folder names. Each `..` turns
  // into `_up_` and a root into `_root_`, while a drive and `.` vanish: `D:\y` gives `_root_\y`,
  // but `D:y` just `y`.
  const std::pair<const char*, const char*> windows[] = {
      {"../../x", R"(C:\app\_up_\_up_\x)"},
      {"/etc/x", R"(C:\app\_root_\etc\x)"},
      {R"(D:\y)", R"(C:\app\_root_\y)"},
      {"D:y", R"(C:\app\y)"},
      {"./a/./b", R"(C:\app\a\b)"},
      {"", R"(C:\app)"},
      // A verbatim name holding "/" is cut at it too, so ".." inside it cannot climb out.
      {R"(\\?\C:\a/../../b)", R"(C:\app\_root_\a\_up_\_up_\b)"},
  };
  for (const auto& [path, expected] : windows) EXPECT_EQ(paths::resource_path(R"(C:\app)", path, W), expected) << path;
  EXPECT_EQ(paths::resource_path("/opt/app", "../x", P), "/opt/app/_up_/x");
  // An absolute path goes below the root as well, instead of replacing it as in `join_onto`.
  EXPECT_EQ(paths::resource_path("/opt/app", "/x", P), "/opt/app/_root_/x");
}

TEST(PathRules, ExternalBinary) {
  // The result ends in `.exe` on Windows rules: an existing extension is replaced, so `tool.sh`
  // gives `tool.exe`, and otherwise it is appended. The leading dot of `.hidden` does not begin an
  // extension. A relative name stays below the folder, with `..` dropped, while an absolute one is
  // used as it is.
  const std::pair<const char*, const char*> windows[] = {
      {"tool", R"(C:\app\tool.exe)"},
      {"tool.exe", R"(C:\app\tool.exe)"},
      {"tool.EXE", R"(C:\app\tool.exe)"},
      {"tool.sh", R"(C:\app\tool.exe)"},
      {"bin/tool-x86_64", R"(C:\app\bin\tool-x86_64.exe)"},
      {".hidden", R"(C:\app\.hidden.exe)"},
      {"../evil", R"(C:\app\evil.exe)"},
      {R"(D:\other\x.exe)", R"(D:\other\x.exe)"},
  };
  for (const auto& [name, expected] : windows) EXPECT_EQ(paths::external_binary(R"(C:\app)", name, W), expected) << name;
  // POSIX rules add no extension.
  EXPECT_EQ(paths::external_binary("/opt/app", "tool", P), "/opt/app/tool");
  EXPECT_EQ(paths::external_binary("/opt/app", "../x", P), "/opt/app/x");
}

}  // namespace
