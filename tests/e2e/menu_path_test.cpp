// The menu and path modules in a real WebKit page: the page builds a menu bar, a click on
// one of its items through XTest reaches the page on the item's channel, the page pops up
// a context menu whose item is clicked too, and the page reads every directory code of a
// home of the test's own with its XDG folders.
#include <gtest/gtest.h>

#include <gtk/gtk.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <filesystem>
#include <fstream>

#include "gui_support.h"
#include "harbor/app/run.h"
#include "harbor/bridge/bridge.h"
#include "harbor/platform/paths.h"
#include "local_http_server.h"
#include "x11_probe.h"

namespace harbor::e2e {
namespace {

// The page: path answers first, then the menu bar, a click on it, a pop-up, a click on it.
constexpr const char* kPage = R"(<!doctype html><html><head><title>menus</title></head><body><script>
const bridge = window.__harborBridge;
const invoke = bridge.invoke;
const results = { sep: bridge.plugins.path.sep, delimiter: bridge.plugins.path.delimiter, dirs: {}, clicks: [] };
function settle(p) { return p.then(v => v, e => ({ rejected: e })); }
function channel(fn) { return '__CHANNEL__:' + bridge.transformCallback(fn); }
async function run() {
  for (let code = 1; code <= 23; code++)
    results.dirs[code] = await settle(invoke('plugin:path|resolve_directory', { directory: code }));
  results.docsFile = await settle(invoke('plugin:path|resolve_directory', { directory: 6, path: 'a/../../notes.txt' }));
  results.join = await settle(invoke('plugin:path|join', { paths: ['a', '..', 'b', 'c.txt'] }));
  results.badCode = await settle(invoke('plugin:path|resolve_directory', { directory: 24 }));

  const bar = await invoke('plugin:menu|new', { kind: 'Menu', options: { items: [
    { id: 'file', text: 'File', items: [
      { id: 'hello', text: 'Hello', accelerator: 'Ctrl+H', handler: channel(onBarClick) },
      { item: 'Separator' },
      { item: 'Quit' } ] } ] } });
  results.previous = await invoke('plugin:menu|set_as_window_menu', { rid: bar[0] });
  await invoke('plugin:probe|click_bar', { path: ['File', 'Hello'] });
}
async function onBarClick(msg) {
  results.clicks.push(msg.message);
  const ctx = await invoke('plugin:menu|new', { kind: 'Menu', options: { items: [
    { id: 'inspect', text: 'Inspect', handler: channel(onPopupClick) } ] } });
  await invoke('plugin:menu|popup', { rid: ctx[0], kind: 'Menu', at: { x: 40, y: 30 } });
  await invoke('plugin:probe|click_popup', { path: ['Inspect'] });
}
async function onPopupClick(msg) {
  results.clicks.push(msg.message);
  await invoke('plugin:probe|report', { results });
}
run().catch(e => invoke('plugin:probe|report', { results: { failed: String(e) } }));
</script></body></html>)";

// Treats the page as local whatever its URL, and attaches an empty grant list, not a null one, to
// an otherwise default decision for every command.
class AllowAll final : public bridge::AccessGate {
 public:
  acl::ExecutionOrigin classify(const support::Url&) const override { return acl::ExecutionOrigin::make_local(); }
  bridge::AccessDecision decide(std::string_view, std::string_view, std::string_view, const acl::ExecutionOrigin&) const override {
    bridge::AccessDecision d;
    d.grants = std::make_shared<const std::vector<acl::CommandGrant>>();
    return d;
  }
};

// Includes hidden windows and the popup windows that hold open menus. GTK hands over the list but
// no references to its widgets, so use the pointers at once and do not keep them across turns of
// the main loop.
std::vector<GtkWidget*> toplevels() {
  std::vector<GtkWidget*> out;
  GList* list = gtk_window_list_toplevels();
  for (GList* t = list; t; t = t->next) out.push_back(GTK_WIDGET(t->data));
  g_list_free(list);
  return out;
}

std::string label_of(GtkWidget* item) {
  const char* label = GTK_IS_MENU_ITEM(item) ? gtk_menu_item_get_label(GTK_MENU_ITEM(item)) : nullptr;
  return label ? label : "";
}

// Depth-first search that tests the widget itself before its children and stops at the first
// match. A submenu is not a container child of its menu item, so a search from the menu bar finds
// "File" but not "Hello".
GtkWidget* find_child(GtkWidget* widget, const std::function<bool(GtkWidget*)>& match) {
  if (match(widget)) return widget;
  if (!GTK_IS_CONTAINER(widget)) return nullptr;
  GList* children = gtk_container_get_children(GTK_CONTAINER(widget));
  GtkWidget* found = nullptr;
  for (GList* c = children; c && !found; c = c->next) found = find_child(GTK_WIDGET(c->data), match);
  g_list_free(children);
  return found;
}

GtkWidget* item_in(GtkWidget* shell, const std::string& label) {
  return find_child(shell, [&](GtkWidget* w) { return GTK_IS_MENU_ITEM(w) && label_of(w) == label; });
}

// The centre of a widget in root coordinates.
std::optional<std::pair<int, int>> centre_on_screen(GtkWidget* widget) {
  GtkWidget* top = gtk_widget_get_toplevel(widget);
  GdkWindow* window = top ? gtk_widget_get_window(top) : nullptr;
  // An item in a menu that is not open yet is unmapped and has no useful position; the empty
  // result tells the clicker to try again on a later tick.
  if (!window || !gtk_widget_get_mapped(widget)) return std::nullopt;
  int x = 0, y = 0, ox = 0, oy = 0;
  if (!gtk_widget_translate_coordinates(widget, top, 0, 0, &x, &y)) return std::nullopt;
  gdk_window_get_origin(window, &ox, &oy);
  GtkAllocation a;
  gtk_widget_get_allocation(widget, &a);
  // With the window's origin at (100, 50), the widget at (4, 2) inside it and a size of 40 x 20,
  // the centre is (124, 62).
  return std::make_pair(ox + x + a.width / 2, oy + y + a.height / 2);
}

// What the single run leaves for the tests to check. The defaults are failing values, so a step
// that was never reached shows up as a failed expectation.
struct Outcome {
  JsonValue results;
  int exit_code = -1;
  bool bar_above_view = false;
  bool accelerator_bound = false;
  std::optional<std::pair<int, int>> popup_origin, expected_popup_origin;
};

// The application runs once for the suite, in SetUpTestSuite; the tests only read the stored
// outcome, so they do not depend on each other's order.
class MenusAndPathsInAPage : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    prepare_engine_environment();
    s_data_home = use_fresh_data_home("menu_path");
    s_home = std::filesystem::current_path() / "e2e-data" / "menu_path" / "home";
    std::filesystem::create_directories(s_home / ".config");
    // The folder names differ from the usual ones ("Desk", not "Desktop"), so an answer that
    // ignored this file would not match. The videos entry is absolute and lies outside the home.
    // The temporary stream closes the file at the end of the statement, before the run starts.
    std::ofstream(s_home / ".config" / "user-dirs.dirs")
        << "# written by the test\nXDG_DESKTOP_DIR=\"$HOME/Desk\"\nXDG_DOWNLOAD_DIR=\"$HOME/Down\"\n"
           "XDG_TEMPLATES_DIR=\"$HOME/Tpl\"\nXDG_PUBLICSHARE_DIR=\"$HOME/Pub\"\nXDG_DOCUMENTS_DIR=\"$HOME/Doc\"\n"
           "XDG_MUSIC_DIR=\"$HOME/Mus\"\nXDG_PICTURES_DIR=\"$HOME/Pic\"\nXDG_VIDEOS_DIR=\"/srv/videos\"\n";
    // Both changes must precede run_once(). Without XDG_CONFIG_HOME the configuration directory
    // falls back to $HOME/.config, where the file above was written.
    setenv("HOME", s_home.c_str(), 1);
    unsetenv("XDG_CONFIG_HOME");
    s_outcome = new Outcome;
    run_once();
  }
  static void TearDownTestSuite() { delete s_outcome; }

  // Drives the whole exchange: the page invokes "probe" commands, these start clicks, the clicks
  // reach the page through its channels, and its final report ends the loop. A failed ASSERT
  // leaves only this function, with the outcome as far as it was filled. The server is declared
  // first, so it outlives the application that loads from it.
  static void run_once() {
    LocalHttpServer server(std::map<std::string, std::string>{{"/menus", kPage}});
    auto backend = platform::make_backend();
    ASSERT_TRUE(backend) << backend.error().message;
    ApplicationContext context;
    context.config.identifier = "com.quorvane.e2e";
    context.config.product_name = "Menus";
    auto app = std::make_shared<Application>(std::move(context), "e2e-call-key-000000", std::move(backend).value());
    ApplicationHandle handle(app);
    ASSERT_TRUE(harbor::install_core(handle, std::make_shared<AllowAll>()));

    X11Probe x11;
    ASSERT_TRUE(x11.connected());
    // Held outside the command handler because the clicks happen on later ticks, after the command
    // has been answered. Starting a new click sequence replaces the previous ticker.
    std::unique_ptr<Ticker> clicker;
    GtkWidget* toplevel = nullptr;
    // Clicks each label of `path` in turn once its item is on screen.
    auto click_through = [&](GtkWidget* shell, std::vector<std::string> path) {
      // The position in the path and the tick counter live on the heap, so they persist between
      // ticks and are shared if the callable is copied. The shell and path are captured by value,
      // since the parameters are gone by the first tick.
      auto step = std::make_shared<std::size_t>(0);
      auto pressed = std::make_shared<int>(0);
      clicker = std::make_unique<Ticker>([&, shell, path, step, pressed]() mutable {
        if (*step >= path.size()) return false;
        GtkWidget* item = item_in(shell, path[*step]);
        if (!item) {
          // The next label is in the submenu the last click opened.
          for (GtkWidget* top : toplevels())
            if (gtk_widget_get_mapped(top))
              if (GtkWidget* found = item_in(top, path[*step])) item = found;
        }
        // No item, or one not on screen yet, means another try on the next tick; the run limit
        // bounds the waiting.
        auto at = item ? centre_on_screen(item) : std::nullopt;
        if (!at) return true;
        if (*pressed == 0) {
          // Each label takes five ticks once visible: the first moves the pointer, the next three
          // raise the counter from 1 to 4, and the fifth clicks. For File, Hello the second label
          // therefore starts on tick six at the earliest.
          x11.move_pointer(at->first, at->second);
          *pressed = 1;
        } else if (*pressed < 4) {
          ++*pressed;  // let the pointer's arrival be seen first
        } else {
          x11.press_left_button(true);
          x11.press_left_button(false);
          *pressed = 0;
          // Advancing only after the click makes the next tick look for the following label, which
          // may be in the submenu this click opens.
          ++*step;
        }
        return true;
      });
    };

    // The page's way to drive the test from inside. The click commands resolve once the clicking
    // is scheduled, not when it is done; the page learns of the click itself through the item's
    // handler channel.
    bridge::Bridge::of(handle).register_module("probe", [&](bridge::Invoke& invoke) {
      std::vector<std::string> path;
      if (auto p = invoke.optional_arg("path")) path = p->get<std::vector<std::string>>();
      if (invoke.command == "click_bar") {
        GtkWidget* bar = find_child(toplevel, [](GtkWidget* w) { return GTK_IS_MENU_BAR(w); });
        GtkWidget* view = find_child(toplevel, [](GtkWidget* w) { return WEBKIT_IS_WEB_VIEW(w); });
        if (bar && view) {
          GtkAllocation b, v;
          gtk_widget_get_allocation(bar, &b);
          gtk_widget_get_allocation(view, &v);
          // A bar at y 0 with height 25 passes when the view starts at 25 or lower. An overlapping
          // view or a bar of no height fails.
          s_outcome->bar_above_view = b.height > 0 && b.y + b.height <= v.y;
        }
        // "Ctrl+H" of the "Hello" item is a GTK accelerator of the window.
        for (GSList* g = gtk_accel_groups_from_object(G_OBJECT(toplevel)); g; g = g->next) {
          guint n = 0;
          // Only the count matters here. This checks that the key is bound in a group attached to
          // the window; no key press is sent.
          gtk_accel_group_query(GTK_ACCEL_GROUP(g->data), GDK_KEY_h, GDK_CONTROL_MASK, &n);
          if (n > 0) s_outcome->accelerator_bound = true;
        }
        if (bar) click_through(bar, path);
      } else if (invoke.command == "click_popup") {
        GtkWidget* menu = nullptr;
        // The bar's own submenu could still be mapped, so a menu counts only if it also contains
        // the wanted label.
        for (GtkWidget* top : toplevels())
          if (GtkWidget* m = find_child(top, [](GtkWidget* w) { return GTK_IS_MENU(w) && gtk_widget_get_mapped(w); }))
            if (item_in(m, path.at(0))) menu = m;
        if (menu) {
          int ox = 0, oy = 0, wx = 0, wy = 0;
          gdk_window_get_origin(gtk_widget_get_window(gtk_widget_get_toplevel(menu)), &ox, &oy);
          s_outcome->popup_origin = std::make_pair(ox, oy);
          GtkWidget* view = find_child(toplevel, [](GtkWidget* w) { return WEBKIT_IS_WEB_VIEW(w); });
          int vx = 0, vy = 0;
          gtk_widget_translate_coordinates(view, toplevel, 0, 0, &vx, &vy);
          gdk_window_get_origin(gtk_widget_get_window(toplevel), &wx, &wy);
          // The 40 and 30 repeat the `at` position in the page's popup call and must change with
          // it. With the window at (720, 380) and the view 25 below its top, the popup is expected
          // at (760, 435).
          s_outcome->expected_popup_origin = std::make_pair(wx + vx + 40, wy + vy + 30);
          // Taken while the popup is still open, before its click is scheduled. The command's
          // result is discarded, so a failed screenshot does not fail the test.
          if (const char* shot = std::getenv("HARBOR_E2E_SCREENSHOT"))
            (void)!std::system(("import -window root " + std::string(shot)).c_str());
          click_through(menu, path);
        }
      } else if (invoke.command == "report") {
        // The page's catch branch reports through here too, so exit code 0 alone does not prove
        // success: the results then hold only `failed`, and the comparisons in the tests catch it.
        s_outcome->results = *invoke.arg("results");
        EXPECT_TRUE(invoke.app.exit(0).ok());
      } else {
        // An unknown command is left unresolved here and reported as not handled.
        return false;
      }
      invoke.resolve(JsonValue(nullptr));
      return true;
    });

    RunLimit limit(app->backend(), std::chrono::seconds(40));
    s_outcome->exit_code = app->backend().run([&] {
      WindowSettings settings;
      settings.label = "main";
      settings.title = "menus";
      settings.width = 480;
      settings.height = 320;
      settings.url = WindowUrl{support::Url::parse(server.origin() + "/menus").value()};
      auto window = app->create_window(settings);
      ASSERT_TRUE(window) << window.error().message;
      // Finds the GTK window by the title set above, still inside the start callback, so that the
      // probe commands have it when the page calls them.
      for (GtkWidget* top : toplevels())
        if (const char* title = gtk_window_get_title(GTK_WINDOW(top)); title && std::string(title) == "menus") toplevel = top;
    });
  }

  static Outcome* s_outcome;
  static std::string s_data_home;
  static std::filesystem::path s_home;
};

Outcome* MenusAndPathsInAPage::s_outcome = nullptr;
std::string MenusAndPathsInAPage::s_data_home;
std::filesystem::path MenusAndPathsInAPage::s_home;

TEST_F(MenusAndPathsInAPage, ClicksOnTheMenuBarAndThePopupReachTheItemsChannels) {
  // Stops here if the run never reached the report, printing whatever results arrived, since the
  // checks below need a complete object.
  ASSERT_EQ(s_outcome->exit_code, 0) << s_outcome->results.dump();
  const JsonValue& r = s_outcome->results;
  // The window had no menu before the page set one, so the replaced menu is null.
  EXPECT_EQ(r["previous"], nullptr);
  // The order is fixed, because the page creates the popup only inside the handler of the first
  // click.
  EXPECT_EQ(r["clicks"], JsonValue::array({"hello", "inspect"}));
  EXPECT_TRUE(s_outcome->bar_above_view);
  EXPECT_TRUE(s_outcome->accelerator_bound);
}

TEST_F(MenusAndPathsInAPage, ThePopupOpensWhereThePageAsked) {
  ASSERT_TRUE(s_outcome->popup_origin && s_outcome->expected_popup_origin);
  // The tolerance applies both ways: an expected 760 accepts 748 to 772.
  EXPECT_NEAR(s_outcome->popup_origin->first, s_outcome->expected_popup_origin->first, 12);
  EXPECT_NEAR(s_outcome->popup_origin->second, s_outcome->expected_popup_origin->second, 12);
}

TEST_F(MenusAndPathsInAPage, DirectoryCodesAnswerTheXdgFoldersOfTheHome) {
  const JsonValue& r = s_outcome->results;
  const std::string home = s_home.string(), id = "com.quorvane.e2e";
  const std::string config = home + "/.config";
  // The shape settle() in the page gives a rejected promise, so refusals can be compared like
  // ordinary answers.
  const JsonValue unknown{{"rejected", "unknown path"}};
  // One entry for each code the page asks for, 1 to 23. Codes 13 to 17 append the identifier, so
  // `id` must equal the one configured in run_once(): code 13 is ".config/com.quorvane.e2e" under
  // the home. Codes 19, 20 and 22 are expected to be refused.
  const std::map<int, JsonValue> expected = {
      {1, home + "/Mus"},         {2, s_data_home},           {3, config},
      {4, config},                {5, s_data_home},           {6, home + "/Doc"},
      {7, home + "/Down"},        {8, home + "/Pic"},         {9, home + "/Pub"},
      {10, "/srv/videos"},        {11, *platform::executable_directory()},
      {12, platform::temp_directory().value()},               {13, config + "/" + id},
      {14, config + "/" + id},    {15, s_data_home + "/" + id}, {16, s_data_home + "/" + id},
      {17, s_data_home + "/" + id + "/logs"},                 {18, home + "/Desk"},
      {19, unknown},              {20, unknown},              {21, home},
      {22, unknown},              {23, home + "/Tpl"},
  };
  // The codes became string keys in the page's JavaScript object, so code 6 is looked up as "6".
  for (const auto& [code, answer] : expected) EXPECT_EQ(r["dirs"][std::to_string(code)], answer) << code;
  EXPECT_EQ(r["sep"], "/");
  EXPECT_EQ(r["delimiter"], ":");
  // The page asked for "a/../../notes.txt" below the documents folder. The first ".." cancels "a";
  // the second must not climb out of the folder, or the answer would be notes.txt directly in the
  // home.
  EXPECT_EQ(r["docsFile"], home + "/Doc/notes.txt");
  EXPECT_EQ(r["join"], "b/c.txt");
  // rfind with position 0 is a prefix test, so the message may continue after the number.
  EXPECT_EQ(r["badCode"]["rejected"].get<std::string>().rfind("invalid args `directory` for command `resolve_directory`: invalid value: 24", 0), 0u);
}

}  // namespace
}  // namespace harbor::e2e
