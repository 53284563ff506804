// The path module through the bridge, on the host's rules and folders.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>

#include "harbor/modules/core_modules.h"
#include "harbor/platform/paths.h"
#include "harbor/support/path_rules.h"
#include "quorvane/context/access_table.h"
#include "unit/bridge/harness.h"

namespace bridge_test {
namespace {

namespace paths = harbor::support::paths;
using harbor::platform::UserFolder;
constexpr paths::Style kStyle = paths::kHostStyle;
const std::string kSep(1, paths::separator(kStyle));

std::set<std::string> table_names(std::span<const harbor::modules::CommandEntry> table) {
  std::set<std::string> out;
  for (const auto& entry : table) out.emplace(entry.name);
  return out;
}

TEST(PathModule, HandlesExactlyTheCommandsOfItsManifest) {
  std::set<std::string> manifest(std::begin(quorvane::access_table::kPathCommands),
                                 std::end(quorvane::access_table::kPathCommands));
  EXPECT_EQ(table_names(harbor::modules::path_commands()), manifest);
}

class PathModuleTest : public ::testing::Test {
 protected:
  void SetUp() override {
#ifndef _WIN32
    // A home of the test's own, with the XDG user directories of the user-dirs file.
    home = std::filesystem::temp_directory_path() / ("harbor-path-test-" + std::to_string(::getpid()));
    std::filesystem::create_directories(home / ".config");
    std::ofstream(home / ".config" / "user-dirs.dirs") << "XDG_DOCUMENTS_DIR=\"$HOME/Docs\"\n"
                                                          "XDG_MUSIC_DIR=\"/srv/music\"\n";
    saved_home = std::getenv("HOME") ? std::getenv("HOME") : "";
    ::setenv("HOME", home.c_str(), 1);
    ::unsetenv("XDG_CONFIG_HOME");
    ::unsetenv("XDG_DATA_HOME");
#endif
    h.open_window();
    for (const auto& entry : harbor::modules::path_commands()) h.gate->granted.insert("plugin:path|" + std::string(entry.name));
  }
  void TearDown() override {
#ifndef _WIN32
    ::setenv("HOME", saved_home.c_str(), 1);
    std::filesystem::remove_all(home);
#endif
  }
  std::pair<std::string, JsonValue> call(const std::string& command, const JsonValue& payload) {
    auto answer = h.call("plugin:path|" + command, payload);
    if (!answer) return {"none", nullptr};
    return {*header(*answer, bridge::kOutcomeHeader), JsonValue::parse(answer->body)};
  }
  JsonValue ok(const std::string& command, const JsonValue& payload) {
    auto [outcome, value] = call(command, payload);
    EXPECT_EQ(outcome, "ok") << command << " " << payload.dump() << ": " << value.dump();
    return value;
  }
  std::string error(const std::string& command, const JsonValue& payload) {
    auto [outcome, value] = call(command, payload);
    EXPECT_EQ(outcome, "error") << command << " " << payload.dump() << ": " << value.dump();
    return value.is_string() ? value.get<std::string>() : value.dump();
  }
  std::string folder(UserFolder f) { return harbor::platform::user_folder(f).value_or("<none>"); }

  Harness h;
  std::filesystem::path home;
  std::string saved_home;
};

TEST_F(PathModuleTest, DirectoryCodes) {
  const std::string id = "com.quorvane.app";
  const std::string local = folder(UserFolder::LocalAppData), roaming = folder(UserFolder::RoamingAppData);
  const std::pair<int, std::string> codes[] = {
      {1, folder(UserFolder::Music)},        {2, local},
      {3, roaming},                          {4, roaming},
      {5, local},                            {6, folder(UserFolder::Documents)},
      {7, folder(UserFolder::Downloads)},    {8, folder(UserFolder::Pictures)},
      {9, folder(UserFolder::Public)},       {10, folder(UserFolder::Videos)},
      {11, *harbor::platform::executable_directory()}, {12, *harbor::platform::temp_directory()},
      {13, roaming + kSep + id},             {14, roaming + kSep + id},
      {15, local + kSep + id},               {16, local + kSep + id},
      {17, local + kSep + id + kSep + "logs"}, {18, folder(UserFolder::Desktop)},
      {21, folder(UserFolder::Profile)},     {23, folder(UserFolder::Templates)},
  };
  for (const auto& [code, expected] : codes) {
    auto [outcome, value] = call("resolve_directory", {{"directory", code}});
    if (expected.starts_with("<none>")) EXPECT_EQ(value, "unknown path") << code;
    else EXPECT_EQ(value, paths::simplified(expected, kStyle)) << code;
  }
  for (int code : {19, 20, 22}) EXPECT_EQ(error("resolve_directory", {{"directory", code}}), "unknown path");
#ifndef _WIN32
  // The answers come from the XDG folders of this home.
  EXPECT_EQ(ok("resolve_directory", {{"directory", 6}}), (home / "Docs").string());
  EXPECT_EQ(ok("resolve_directory", {{"directory", 1}}), "/srv/music");
  EXPECT_EQ(ok("resolve_directory", {{"directory", 14}}), (home / ".config" / id).string());
  EXPECT_EQ(ok("resolve_directory", {{"directory", 17}}), (home / ".local/share" / id / "logs").string());
  EXPECT_EQ(ok("resolve_directory", {{"directory", 21}}), home.string());
  EXPECT_EQ(error("resolve_directory", {{"directory", 7}}), "unknown path") << "no download folder in the user-dirs file";
#else
  EXPECT_TRUE(paths::is_absolute(ok("resolve_directory", {{"directory", 14}}).get<std::string>(), kStyle));
  EXPECT_TRUE(ok("resolve_directory", {{"directory", 17}}).get<std::string>().ends_with("\\com.quorvane.app\\logs"));
#endif
}

TEST_F(PathModuleTest, DirectoryArgumentTexts) {
  const std::string all = "1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23";
  const std::pair<JsonValue, std::string> cases[] = {
      {0, "invalid value: 0, expected one of: " + all},
      {24, "invalid value: 24, expected one of: " + all},
      {65535, "invalid value: 65535, expected one of: " + all},
      {65536, "invalid value: integer `65536`, expected u16"},
      {-1, "invalid value: integer `-1`, expected u16"},
      {"6", "invalid type: string, expected u16"},
      {1.5, "invalid type: floating point, expected u16"},
  };
  for (const auto& [value, reason] : cases)
    EXPECT_EQ(error("resolve_directory", {{"directory", value}}),
              "invalid args `directory` for command `resolve_directory`: " + reason);
  EXPECT_EQ(error("resolve_directory", JsonValue::object()), "command resolve_directory missing required key directory");
  EXPECT_EQ(error("resolve_directory", {{"directory", 6}, {"path", 3}}),
            "invalid args `path` for command `resolve_directory`: invalid type: integer, expected a string");
}

TEST_F(PathModuleTest, PathsJoinedOntoADirectory) {
  const std::string exe = *harbor::platform::executable_directory();
  const std::string two_up = std::string("..") + kSep + ".." + kSep + "name";
  EXPECT_EQ(ok("resolve_directory", {{"directory", 11}, {"path", two_up}}),
            paths::simplified(exe + kSep + "_up_" + kSep + "_up_" + kSep + "name", kStyle));
  const std::string docs = folder(UserFolder::Documents);
  ASSERT_NE(docs, "<none>");
  // An absolute "path" is answered as given; a relative one never leaves the directory.
  const std::string absolute = kStyle == paths::Style::Windows ? R"(C:\elsewhere\x)" : "/elsewhere/x";
  EXPECT_EQ(ok("resolve_directory", {{"directory", 6}, {"path", absolute}}), absolute);
  EXPECT_EQ(ok("resolve_directory", {{"directory", 6}, {"path", "a/../../../x"}}), paths::simplified(docs + kSep + "x", kStyle));
  EXPECT_EQ(ok("resolve_directory", {{"directory", 6}, {"path", nullptr}}), paths::simplified(docs, kStyle));
  EXPECT_EQ(ok("resolve_external_bin", {{"name", "../tool"}}),
            paths::simplified(exe + kSep + (kStyle == paths::Style::Windows ? "tool.exe" : "tool"), kStyle));
}

TEST_F(PathModuleTest, TextCommands) {
  const std::string cwd = *harbor::platform::current_directory();
  EXPECT_EQ(ok("resolve", {{"paths", {"a", "..", "b"}}}), paths::simplified(cwd + kSep + "b", kStyle));
  EXPECT_EQ(ok("resolve", {{"paths", JsonValue::array()}}), paths::simplified(cwd, kStyle));
  EXPECT_EQ(ok("join", {{"paths", JsonValue::array()}}), ".");
  EXPECT_EQ(ok("join", {{"paths", {"..", "name"}}}), "name");
  EXPECT_EQ(ok("join", {{"paths", {"a", "b"}}}), "a" + kSep + "b");
  EXPECT_EQ(ok("normalize", {{"path", ".."}}), "..");
  EXPECT_EQ(ok("normalize", {{"path", ""}}), ".");
  EXPECT_EQ(ok("dirname", {{"path", "name"}}), "");
  EXPECT_EQ(ok("extname", {{"path", "a.tar.gz"}}), "gz");
  EXPECT_EQ(ok("basename", {{"path", "x/a.txt"}, {"ext", ".txt"}}), "a");
  EXPECT_EQ(ok("basename", {{"path", "a.txt"}, {"ext", "a.txt"}}), "");
  EXPECT_EQ(ok("is_absolute", {{"path", kSep + "x"}}), kStyle == paths::Style::Posix);
  EXPECT_EQ(error("dirname", {{"path", ""}}), "path does not have a parent");
  EXPECT_EQ(error("extname", {{"path", ".bashrc"}}), "path does not have an extension");
  EXPECT_EQ(error("basename", {{"path", ".."}}), "path does not have a basename");
  EXPECT_EQ(error("join", {{"paths", "a"}}), "invalid args `paths` for command `join`: invalid type: string, expected a sequence");
  EXPECT_EQ(error("resolve", {{"paths", {"a", 1}}}),
            "invalid args `paths` for command `resolve`: invalid type: integer, expected a string");
  EXPECT_EQ(error("normalize", JsonValue::object()), "command normalize missing required key path");
  EXPECT_EQ(error("basename", {{"path", "a"}, {"ext", true}}),
            "invalid args `ext` for command `basename`: invalid type: boolean, expected a string");
}

TEST(PathPageScript, GivesTheSeparatorAndDelimiter) {
  const std::string script = harbor::modules::path_page_script();
  if (kStyle == paths::Style::Windows) EXPECT_NE(script.find("sep: '\\\\', delimiter: ';'"), std::string::npos) << script;
  else EXPECT_NE(script.find("sep: '/', delimiter: ':'"), std::string::npos) << script;
}

}  // namespace
}  // namespace bridge_test
