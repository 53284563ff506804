// "register", "is_registered" and "unregister" through the bridge: on Linux in a test
// home's XDG folders, read back by xdg-mime.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "harbor/bridge/bridge.h"
#include "harbor/plugins/deep_link.h"
#include "harbor/plugins/opener.h"
#include "unit/plugins/plugin_harness.h"

namespace plugin_test {
namespace {

namespace fs = std::filesystem;

#ifndef _WIN32

// Drives the scheme commands through the bridge against a temporary XDG home and checks the result
// from two sides: the files written there and the default handler that xdg-mime reports. The
// fixture creates the folders and points the process's XDG variables at them before it opens the
// window and registers the plugins. The tests then send commands through call_and_wait and compare
// outcome and body as a pair. xdg-mime runs as a child process, and its output without the
// trailing newlines is a desktop file's name, or empty when there is no default.
std::string run(const std::string& command) {
  std::string out;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[512];
    while (fgets(buffer, sizeof buffer, pipe)) out += buffer;
    pclose(pipe);
  }
  while (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

// A file that cannot be opened gives an empty string, so a search in it fails the expectation
// instead of throwing.
std::string read_text(const fs::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

class XdgRegistration : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes that run at the same time in separate folders.
    home = fs::temp_directory_path() / ("harbor-xdg-" + std::to_string(::getpid()));
    fs::remove_all(home);
    // Only config is made here. The data folder stays absent, so ABadNameWritesNothing can take
    // its absence as proof that nothing was written.
    fs::create_directories(home / "config");
    // Another handler's line stays where it is.
    std::ofstream(home / "config" / "mimeapps.list") << "[Default Applications]\ntext/plain=editor.desktop;\n";
    setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
    h.open_window();
    h.register_plugins();
    for (const char* key : {"plugin:deep-link|register", "plugin:deep-link|unregister", "plugin:deep-link|is_registered"})
      h.gate->granted.insert(key);
  }
  void TearDown() override { fs::remove_all(home); }

  Outcome command(const char* name, const char* scheme) {
    return h.call_and_wait(std::string("plugin:deep-link|") + name, {{"protocol", scheme}});
  }
  std::string xdg_default(const std::string& scheme) {
    return run("XDG_DATA_HOME='" + (home / "data").string() + "' XDG_CONFIG_HOME='" + (home / "config").string() +
               "' xdg-mime query default x-scheme-handler/" + scheme + " 2>/dev/null");
  }
  fs::path entry(const std::string& scheme) { return home / "data" / "applications" / ("com.quorvane.app-handler-" + scheme + ".desktop"); }

  fs::path home;
  PluginHarness h;
};

TEST_F(XdgRegistration, RoundTrip) {
  EXPECT_EQ(command("is_registered", "qvtest"), (Outcome{"ok", false}));
  EXPECT_EQ(command("unregister", "qvtest"), (Outcome{"ok", nullptr}));  // never registered: no error

  ASSERT_EQ(command("register", "qvtest"), (Outcome{"ok", nullptr}));
  EXPECT_EQ(command("is_registered", "qvtest"), (Outcome{"ok", true}));
  EXPECT_EQ(xdg_default("qvtest"), "com.quorvane.app-handler-qvtest.desktop");
  const std::string desktop = read_text(entry("qvtest"));
  const std::string exe = fs::read_symlink("/proc/self/exe").string();
  // The path is quoted so that one with spaces stays a single argument, and %u is where the
  // desktop puts the opened URL.
  EXPECT_NE(desktop.find("Exec=\"" + exe + "\" %u\n"), std::string::npos) << desktop;
  EXPECT_NE(desktop.find("MimeType=x-scheme-handler/qvtest;\n"), std::string::npos) << desktop;
  EXPECT_NE(desktop.find("Name=URL:com.quorvane.app protocol\n"), std::string::npos) << desktop;
  EXPECT_NE(read_text(home / "config" / "mimeapps.list").find("text/plain=editor.desktop;"), std::string::npos);
  EXPECT_EQ(command("is_registered", "other"), (Outcome{"ok", false}));

  // The program moved: the entry names another executable until register runs again.
  {
    std::string moved = desktop;
    moved.replace(moved.find(exe), exe.size(), "/opt/old/quorvane");
    std::ofstream(entry("qvtest")) << moved;
  }
  // The desktop file is still the default handler here, so the answer is false only because its
  // Exec line names another program.
  EXPECT_EQ(command("is_registered", "qvtest"), (Outcome{"ok", false}));
  ASSERT_EQ(command("register", "qvtest"), (Outcome{"ok", nullptr}));
  EXPECT_EQ(command("is_registered", "qvtest"), (Outcome{"ok", true}));

  ASSERT_EQ(command("unregister", "qvtest"), (Outcome{"ok", nullptr}));
  EXPECT_EQ(command("is_registered", "qvtest"), (Outcome{"ok", false}));
  EXPECT_FALSE(fs::exists(entry("qvtest")));
  EXPECT_EQ(xdg_default("qvtest"), "");
  EXPECT_NE(read_text(home / "config" / "mimeapps.list").find("text/plain=editor.desktop;"), std::string::npos);
}

TEST_F(XdgRegistration, ABadNameWritesNothing) {
  // As part of a file name the first scheme would leave the applications folder, and the second
  // would add an Exec line of its own to the entry. Both must fail before a folder is created.
  EXPECT_EQ(command("register", "../../evil").first, "error");
  EXPECT_EQ(command("register", "x\nExec=/bin/sh").first, "error");
  EXPECT_FALSE(fs::exists(home / "data"));
  EXPECT_EQ(read_text(home / "config" / "mimeapps.list"), "[Default Applications]\ntext/plain=editor.desktop;\n");
}

TEST_F(XdgRegistration, AnotherDefaultHandlerMeansNotRegistered) {
  ASSERT_EQ(command("register", "qvtest"), (Outcome{"ok", nullptr}));
  // Opening the list for writing empties it, so other.desktop replaces our default. The register
  // call above has to come first, because it creates the applications folder that the next file
  // goes into.
  std::ofstream(home / "config" / "mimeapps.list") << "[Default Applications]\nx-scheme-handler/qvtest=other.desktop;\n";
  std::ofstream(home / "data" / "applications" / "other.desktop")
      << "[Desktop Entry]\nType=Application\nName=Other\nExec=true %u\nMimeType=x-scheme-handler/qvtest;\n";
  EXPECT_EQ(command("is_registered", "qvtest"), (Outcome{"ok", false}));
  // Unregister leaves another program's default alone and removes our entry.
  ASSERT_EQ(command("unregister", "qvtest"), (Outcome{"ok", nullptr}));
  EXPECT_EQ(xdg_default("qvtest"), "other.desktop");
  EXPECT_FALSE(fs::exists(entry("qvtest")));
}

#endif

}  // namespace
}  // namespace plugin_test
