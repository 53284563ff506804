// The opener's link-click script in a real page, driven by real pointer and key input:
// which clicks reach "open_url", and an allowed address handed to the default handler of
// its scheme, a recorder registered in the test's own XDG folders.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <span>
#include <sstream>
#include <thread>

#include "gui_support.h"
#include "harbor/app/run.h"
#include "harbor/acl/rule_store.h"
#include "harbor/bridge/bridge.h"
#include "harbor/plugins/plugins.h"
#include "local_http_server.h"
#include "x11_probe.h"

namespace harbor::e2e {
namespace {

namespace fs = std::filesystem;

// Each link: its id, its address, its markup, and the input that clicks it.
struct LinkCase {
  const char* id;
  const char* href;
  const char* attributes;  // besides id and href
  const char* input;       // xdotool words around the click
  bool routed;             // the script takes it to open_url
};

// The first page: no base element, so each link's own target and the keys decide.
const LinkCase kLinks[] = {
    {"plain", "/allowed/plain", "", "click 1", false},
    {"blank", "/allowed/blank", "target=\"_blank\"", "click 1", true},
    {"ctrl", "/allowed/ctrl", "", "keydown ctrl click 1 keyup ctrl", true},
    {"shift", "/allowed/shift", "", "keydown shift click 1 keyup shift", true},
    {"alt", "/allowed/alt", "target=\"_blank\"", "keydown alt click 1 keyup alt", false},
    {"middle", "/allowed/middle", "target=\"_blank\"", "click 2", false},
    {"cancelled", "/allowed/cancelled", "target=\"_blank\" onclick=\"event.preventDefault()\"", "click 1", false},
    {"refused", "/elsewhere/refused", "target=\"_blank\"", "click 1", true},  // routed, but outside the scope
    {"about", "about:blank#about", "target=\"_blank\"", "click 1", false},    // a protocol the script leaves alone
    {"mailto", "mailto:someone@example.com", "target=\"_blank\"", "click 1", true},
    {"tel", "tel:+15550100", "target=\"_blank\"", "click 1", true},
    {"shadow", "/allowed/shadow", "", "click 1", true},  // built inside a shadow root below
};

// The second page: its links take their target from the first base element that has one
// (the first base has none, the last says "_self"), unless they carry their own.
const char kBaseHead[] = R"(<base href="/allowed/"><base target="_blank"><base target="_self">)";
const LinkCase kBaseLinks[] = {
    {"inherited", "inherited", "", "click 1", true},
    {"own", "own", "target=\"_self\"", "click 1", false},
};

// One page of links. Each page reports what its own listener saw after the link script's and
// goes on to the page the host names in its answer.
std::string page(std::string_view name, std::string_view head, std::span<const LinkCase> cases) {
  std::string links;
  for (const auto& link : cases) {
    if (std::string_view(link.id) == "shadow") continue;
    links += std::string("<a id=\"") + link.id + "\" href=\"" + link.href + "\" " + link.attributes + ">" + link.id +
             "</a>\n";
  }
  return R"(<!doctype html><html><head><title>links</title>)" + std::string(head) + R"(<style>
  body { margin: 0; font: 16px sans-serif; } a, #host { display: block; height: 36px; line-height: 36px; }
  </style></head><body>)" +
         links + R"(<div id="host"></div><script>
  const name = ')" + std::string(name) + R"(';
  const host = document.getElementById('host');
  const root = host.attachShadow({mode: 'open'});
  if (name === 'links')
    root.innerHTML = '<a id="shadow" target="_blank" href="/allowed/shadow"><span>shadow</span></a>';
  const seen = {};
  // After the link script's listener: it sees what that one decided, then keeps the page here.
  window.addEventListener('click', (e) => {
    const a = e.composedPath().find((n) => n.nodeName === 'A');
    if (a) seen[a.id] = e.defaultPrevented;
    e.preventDefault();
  });
  window.addEventListener('auxclick', (e) => { const a = e.composedPath().find((n) => n.nodeName === 'A'); if (a) seen[a.id] = 'aux'; e.preventDefault(); });
  const report = (direct) => window.__harborBridge.invoke('plugin:probe|report', {name, seen, direct})
    .then((next) => { if (next) location.assign(next); });
  window.finish = () => {
    if (name !== 'links') return report(null);
    window.__harborBridge.invoke('plugin:opener|open_url', {url: 'qvtest://handed/over?x=1'})
      .then(() => 'ok', (e) => String(e))
      .then(report);
  };
  const rects = {};
  for (const a of [...document.querySelectorAll('a'), ...root.querySelectorAll('span')]) {
    const r = a.getBoundingClientRect();
    rects[a.id || 'shadow'] = {x: Math.round(r.left + 12), y: Math.round(r.top + r.height / 2)};
  }
  // The page asks until the host has given every click.
  const poll = () => window.__harborBridge.invoke('plugin:probe|clicked')
    .then((done) => (done ? window.finish() : setTimeout(poll, 100)));
  window.__harborBridge.invoke('plugin:probe|ready', {name, rects}).then(poll);
  </script></body></html>)";
}

// The pages in the order they are visited, with their cases.
struct PageCases {
  const char* name;
  std::span<const LinkCase> cases;
};
const PageCases kPages[] = {{"links", kLinks}, {"base", kBaseLinks}};

std::string read_text(const fs::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// A desktop entry that records the address it is given, made the default handler of
// http, mailto, tel and the test scheme in the test's own XDG folders.
const char* const kRecordedSchemes[] = {"http", "mailto", "tel", "qvtest"};

fs::path install_recorder(const fs::path& base) {
  const fs::path data = base / "share", config = base / "config", record = base / "opened.txt";
  fs::create_directories(data / "applications");
  fs::create_directories(config);
  const fs::path script = base / "recorder.sh";
  std::ofstream(script) << "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" << record.string() << "'\n";
  fs::permissions(script, fs::perms::owner_all);
  std::string types, defaults;
  for (const char* scheme : kRecordedSchemes) {
    types += std::string("x-scheme-handler/") + scheme + ";";
    defaults += std::string("x-scheme-handler/") + scheme + "=harbor-recorder.desktop;\n";
  }
  std::ofstream(data / "applications" / "harbor-recorder.desktop")
      << "[Desktop Entry]\nType=Application\nName=Recorder\nExec=" << script.string() << " %u\nMimeType=" << types
      << "\n";
  std::ofstream(config / "mimeapps.list") << "[Default Applications]\n" << defaults;
  setenv("XDG_DATA_HOME", data.c_str(), 1);
  setenv("XDG_CONFIG_HOME", config.c_str(), 1);
  return record;
}

struct Outcome {
  JsonValue reports = JsonValue::object();  // by page name
  std::string origin;
  int exit_code = -1;
  std::string opened;
  std::vector<std::string> requested;
};

class LinkClicks : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    prepare_engine_environment();
    const fs::path base = fs::current_path() / "e2e-data" / "links";
    fs::remove_all(base);
    const fs::path record = install_recorder(base);
    s_outcome = new Outcome;

    // The page's links are relative: they resolve against the server's own origin.
    std::map<std::string, std::string> served;
    served["/links"] = page("links", "", kLinks);
    served["/base"] = page("base", kBaseHead, kBaseLinks);
    LocalHttpServer pages(std::move(served));
    const std::string origin = pages.origin();
    s_outcome->origin = origin;

    ApplicationContext context;
    context.config.identifier = "com.quorvane.e2e";
    auto base_url = support::Url::parse(origin + "/").value();
    context.config.build.frontend_dist = FrontendLocation{base_url};
    acl::ResolvedAccessRules rules;
    auto any = support::compile_glob_pattern("*").value();
    for (const char* key : {"plugin:opener|open_url", "plugin:probe|ready", "plugin:probe|clicked", "plugin:probe|report"})
      acl::insert_command_grant(rules.allowed_command_map, key,
                                {acl::CommandGrant{acl::GrantOrigin::make_local(), {any}, {}, 1}});
    acl::insert_command_scope(rules.command_scope_table, 1,
                              {{JsonValue{{"url", origin + "/allowed/*"}}, JsonValue{{"url", "qvtest:*"}},
                                JsonValue{{"url", "mailto:*"}}, JsonValue{{"url", "tel:*"}}},
                               {}});
    context.access_rules = std::make_shared<acl::AccessRuleStore>(acl::ManifestTable{}, std::move(rules));

    auto backend = platform::make_backend();
    ASSERT_TRUE(backend) << backend.error().message;
    auto app = std::make_shared<Application>(std::move(context), "e2e-call-key-000000", std::move(backend).value());
    ApplicationHandle handle(app);
    ASSERT_TRUE(harbor::install_core(handle, bridge::make_rule_store_gate(app->context())));
    ASSERT_TRUE(handle.register_plugin(plugins::init_opener_plugin(true)));

    std::thread driver;
    std::set<std::string> driven;
    std::atomic<bool> clicked{false};
    bridge::Bridge::of(handle).register_module("probe", [&](bridge::Invoke& invoke) {
      if (invoke.command == "ready") {
        const std::string name = invoke.arg("name")->get<std::string>();
        invoke.resolve(JsonValue(nullptr));
        // A page loaded again (a click that navigated) is not driven again.
        if (!driven.insert(name).second) return true;
        const PageCases& cases = *std::ranges::find(kPages, name, &PageCases::name);
        const JsonValue& rects = *invoke.arg("rects");
        // The window's place is read here, on the loop thread, which owns the X calls.
        X11Probe probe;
        auto window = probe.find("links");
        if (!window) return (void)invoke.app.exit(3), true;
        std::vector<std::string> commands;
        for (const auto& link : cases.cases) {
          const JsonValue& at = rects.at(link.id);
          commands.push_back("xdotool mousemove --sync " + std::to_string(window->x + at.at("x").get<int>()) + " " +
                             std::to_string(window->y + at.at("y").get<int>()) + " " + link.input);
        }
        // The last page's driver has set `clicked` as its last act.
        if (driver.joinable()) driver.join();
        clicked = false;
        // Real input from another thread; the loop keeps running meanwhile. Declared void:
        // deduced from `exit`'s Result, falling off the end would be undefined (it spun).
        driver = std::thread([&handle, commands, &clicked]() -> void {
          for (const auto& command : commands) {
            if (std::system(command.c_str()) != 0) return (void)handle.exit(4);
            std::this_thread::sleep_for(std::chrono::milliseconds(150));
          }
          std::this_thread::sleep_for(std::chrono::milliseconds(300));
          clicked = true;
        });
      } else if (invoke.command == "clicked") {
        invoke.resolve(JsonValue(clicked.load()));
      } else if (invoke.command == "report") {
        const std::string name = invoke.arg("name")->get<std::string>();
        s_outcome->reports[name] = invoke.body.json();
        // The next page, or the end.
        auto at = std::ranges::find(kPages, name, &PageCases::name);
        if (at != std::end(kPages) && std::next(at) != std::end(kPages)) {
          invoke.resolve(JsonValue(std::string("/") + std::next(at)->name));
        } else {
          invoke.resolve(JsonValue(nullptr));
          (void)invoke.app.exit(0);
        }
      } else {
        return false;
      }
      return true;
    });

    RunLimit limit(app->backend(), std::chrono::seconds(40));
    s_outcome->exit_code = app->backend().run([&] {
      WindowSettings settings;
      settings.label = "main";
      settings.title = "links";
      settings.width = 400;
      settings.height = 560;
      settings.decorations = false;
      settings.url = WindowUrl{support::Url::parse(origin + "/links").value()};
      auto window = app->create_window(settings);
      ASSERT_TRUE(window) << window.error().message;
    });
    if (driver.joinable()) driver.join();
    // The handler runs as a process of its own: give it a moment to write.
    for (int i = 0; i < 100 && std::count(s_outcome->opened.begin(), s_outcome->opened.end(), '\n') < 8; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      s_outcome->opened = read_text(record);
    }
    s_outcome->requested = pages.requested_paths();
  }
  static void TearDownTestSuite() { delete s_outcome; }
  static Outcome* s_outcome;
};

Outcome* LinkClicks::s_outcome = nullptr;

TEST_F(LinkClicks, TheScriptRoutesOnlyNewContextClicksOfTheFourProtocols) {
  ASSERT_EQ(s_outcome->exit_code, 0);
  for (const auto& page_cases : kPages) {
    ASSERT_TRUE(s_outcome->reports.contains(page_cases.name)) << page_cases.name << " did not report";
    const JsonValue& seen = s_outcome->reports[page_cases.name].at("seen");
    for (const auto& link : page_cases.cases) {
      ASSERT_TRUE(seen.contains(link.id)) << link.id << " was not clicked: " << seen;
      if (std::string_view(link.id) == "middle") {
        EXPECT_EQ(seen[link.id], "aux");  // no click event at all for another button
        continue;
      }
      // A routed click had its default action cancelled by the script before the page saw it.
      const bool cancelled = seen[link.id].get<bool>();
      EXPECT_EQ(cancelled, link.routed || std::string_view(link.id) == "cancelled") << link.id;
    }
  }
}

TEST_F(LinkClicks, AllowedAddressesReachTheDefaultHandlerAndNothingElseDoes) {
  ASSERT_EQ(s_outcome->exit_code, 0);
  EXPECT_EQ(s_outcome->reports["links"].at("direct"), "ok");
  std::vector<std::string> lines;
  std::stringstream in(s_outcome->opened);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  std::sort(lines.begin(), lines.end());
  // "refused" was routed but lies outside the scope; every unrouted click stayed in the page.
  // "inherited" was resolved against its page's base address.
  const std::string allowed = s_outcome->origin + "/allowed/";
  const std::vector<std::string> expected = {allowed + "blank",     allowed + "ctrl",        allowed + "inherited",
                                             allowed + "shadow",    allowed + "shift",       "mailto:someone@example.com",
                                             "qvtest://handed/over?x=1", "tel:+15550100"};
  EXPECT_EQ(lines, expected) << s_outcome->opened;
  // The web view itself followed none of the links.
  for (const auto& path : s_outcome->requested)
    EXPECT_TRUE(!path.starts_with("/allowed") && !path.starts_with("/elsewhere")) << path;
}

}  // namespace
}  // namespace harbor::e2e
