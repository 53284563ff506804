// The menu module through the bridge on the test backend: menus and items under their
// resource ids, the item shapes, the window menu and pop-ups as the window is given them,
// activations on the item's channel, and refusals that leave nothing behind.
#include <gtest/gtest.h>

#include <set>

#include "harbor/modules/core_modules.h"
#include "harbor/bridge/resource_table.h"
#include "quorvane/context/access_table.h"
#include "unit/bridge/harness.h"

namespace bridge_test {
namespace {

using harbor::platform::MenuNode;

// Sets are compared, so order and repeated names do not count; a command missing on either side
// fails the test.
TEST(MenuModule, HandlesExactlyTheCommandsOfItsManifest) {
  std::set<std::string> handled, manifest(std::begin(quorvane::access_table::kMenuCommands),
                                          std::end(quorvane::access_table::kMenuCommands));
  for (const auto& entry : harbor::modules::menu_commands()) handled.emplace(entry.name);
  EXPECT_EQ(handled, manifest);
}

class MenuTest : public ::testing::Test {
 protected:
  void SetUp() override {
    h.open_window();
    for (const auto& entry : harbor::modules::menu_commands()) h.gate->granted.insert("plugin:menu|" + std::string(entry.name));
    h.gate->granted.insert("plugin:image|new");
    h.gate->granted.insert("plugin:resources|close");
  }
  // A missing answer gives the outcome "none", which is neither ok nor error, so both helpers
  // below report it. An answer is expected to carry the outcome header and a JSON body.
  std::pair<std::string, JsonValue> call(const std::string& key, const JsonValue& payload) {
    auto answer = h.call(key, payload);
    if (!answer) return {"none", nullptr};
    return {*header(*answer, bridge::kOutcomeHeader), JsonValue::parse(answer->body)};
  }
  // A wrong outcome is recorded without ending the test, because the ASSERT macros cannot be used
  // in a function that returns a value. The caller goes on with whatever the body held.
  JsonValue ok(const std::string& command, const JsonValue& payload = JsonValue::object()) {
    auto [outcome, value] = call("plugin:menu|" + command, payload);
    EXPECT_EQ(outcome, "ok") << command << " " << payload.dump() << ": " << value.dump();
    return value;
  }
  // Returns the refusal's text. A body that is not a string is dumped as JSON, so the caller's
  // comparison fails with something readable.
  std::string error(const std::string& command, const JsonValue& payload) {
    auto [outcome, value] = call("plugin:menu|" + command, payload);
    EXPECT_EQ(outcome, "error") << command << " " << payload.dump() << ": " << value.dump();
    return value.is_string() ? value.get<std::string>() : value.dump();
  }
  // Main must still be open, since it is looked up anew on each call. The cast to a reference
  // throws if the native window is not the test backend's.
  harbor::platform::TestWindow& window() { return dynamic_cast<harbor::platform::TestWindow&>(*h.app->get_window("main")->native()); }
  std::size_t resources() { return harbor::resource_table(*h.handle, "main")->size(); }

  Harness h;
};

TEST_F(MenuTest, BuildsAMenuBarAndDeliversActivationsOnTheItemsChannel) {
  // The nested entries name no kind; their members decide it, "items" making a submenu and
  // "checked" a check item. The answer is an array of resource id and item id, so menu[0] is what
  // later calls pass as rid.
  const JsonValue menu = ok("new", {{"kind", "Menu"},
                                    {"options",
                                     {{"id", "bar"},
                                      {"items",
                                       {{{"id", "file"},
                                         {"text", "File"},
                                         {"items",
                                          {{{"id", "open"}, {"text", "Open"}, {"accelerator", "CmdOrCtrl+O"}, {"handler", "__CHANNEL__:77"}},
                                           {{"id", "wrap"}, {"text", "Wrap"}, {"checked", true}, {"handler", "__CHANNEL__:78"}},
                                           {{"item", "Separator"}},
                                           {{"item", "Quit"}, {"text", "Leave"}}}}}}}}}});
  ASSERT_TRUE(menu.is_array());
  EXPECT_EQ(menu[1], "bar");
  // Without a "window" member the call acts on the calling window. The answer is the menu that was
  // replaced, null here because there was none.
  EXPECT_EQ(ok("set_as_window_menu", {{"rid", menu[0]}}), nullptr);

  ASSERT_TRUE(window().menu_bar);
  // This reference and open below point into the shown bar. The click on the check item leads to a
  // rebuild of the bar, so after that the test reads window().menu_bar anew.
  const auto& bar = *window().menu_bar;
  ASSERT_EQ(bar.size(), 1u);
  EXPECT_EQ(bar[0].type, MenuNode::Type::Submenu);
  EXPECT_EQ(bar[0].text, "File");
  ASSERT_EQ(bar[0].children.size(), 4u);
  const MenuNode& open = bar[0].children[0];
  EXPECT_EQ(open.text, "Open");
  ASSERT_TRUE(open.accelerator);
  EXPECT_EQ(open.accelerator->text(), "Ctrl+O");
  EXPECT_EQ(bar[0].children[1].type, MenuNode::Type::Check);
  EXPECT_TRUE(bar[0].children[1].checked);
  EXPECT_EQ(bar[0].children[2].type, MenuNode::Type::Separator);
  EXPECT_EQ(bar[0].children[3].text, "Leave");

  // A click on "Open": the page's channel 77 receives the item's id.
  h.view().clear_scripts();
  window().activate_menu_item(open.token);
  h.drain();
  ASSERT_EQ(h.view().scripts().size(), 1u);
  EXPECT_NE(h.view().scripts()[0].find("77"), std::string::npos);
  EXPECT_NE(h.view().scripts()[0].find("\"open\""), std::string::npos);

  // A click on the check item turns it off, in the resources and in the shown bar.
  const JsonValue wrap = ok("get", {{"rid", menu[0]}, {"kind", "Menu"}, {"id", "wrap"}});
  ASSERT_TRUE(wrap.is_array());
  EXPECT_EQ(wrap[2], "Check");
  // The click leaves the rebuild of the bar waiting in the loop's queue, so the drain has to come
  // before the shown bar is checked.
  window().activate_menu_item(bar[0].children[1].token);
  h.drain();
  EXPECT_EQ(ok("is_checked", {{"rid", wrap[0]}}), false);
  EXPECT_FALSE(window().menu_bar->at(0).children[1].checked);

  // Changes show at once; closing the menu takes the bar off the window.
  const JsonValue file = ok("get", {{"rid", menu[0]}, {"kind", "Menu"}, {"id", "file"}});
  EXPECT_EQ(ok("set_text", {{"rid", file[0]}, {"kind", "Submenu"}, {"text", "Files"}}), nullptr);
  EXPECT_EQ(window().menu_bar->at(0).text, "Files");
  // The menu is closed by the general resource command, not by a menu command, and the window must
  // still stop showing it.
  auto [outcome, closed] = call("plugin:resources|close", {{"rid", menu[0]}});
  EXPECT_EQ(outcome, "ok");
  EXPECT_FALSE(window().menu_bar.has_value());
}

TEST_F(MenuTest, ItemsAndPositions) {
  const JsonValue menu = ok("new", {{"kind", "Menu"}});
  const JsonValue a = ok("new", {{"kind", "MenuItem"}, {"options", {{"id", "a"}, {"text", "A"}}}});
  const JsonValue b = ok("new", {{"kind", "Check"}, {"options", {{"id", "b"}, {"text", "B"}, {"checked", false}}}});
  const JsonValue rid = menu[0];
  // An existing item is passed as a pair of resource id and kind, a new one as an object with its
  // members. The pair stays a JSON array because its first element is a number; the JSON library
  // would turn a list of pairs that start with strings into an object.
  EXPECT_EQ(ok("append", {{"rid", rid}, {"kind", "Menu"}, {"items", {{a[0], "MenuItem"}}}}), nullptr);
  EXPECT_EQ(ok("prepend", {{"rid", rid}, {"kind", "Menu"}, {"items", {{b[0], "Check"}}}}), nullptr);
  // Positions count from 0: the menu holds b and a, so inserting c at 1 gives b, c, a.
  EXPECT_EQ(ok("insert", {{"rid", rid}, {"kind", "Menu"}, {"items", {{{"text", "C"}, {"id", "c"}}}}, {"position", 1}}), nullptr);
  const JsonValue listed = ok("items", {{"rid", rid}, {"kind", "Menu"}});
  ASSERT_EQ(listed.size(), 3u);
  EXPECT_EQ(listed[0], JsonValue::array({b[0], "b", "Check"}));
  EXPECT_EQ(listed[1][1], "c");
  EXPECT_EQ(listed[2], JsonValue::array({a[0], "a", "MenuItem"}));

  // remove_at answers the entry it took out; a position past the end answers null and is no error.
  EXPECT_EQ(ok("remove_at", {{"rid", rid}, {"kind", "Menu"}, {"position", 1}})[1], "c");
  EXPECT_EQ(ok("remove_at", {{"rid", rid}, {"kind", "Menu"}, {"position", 9}}), nullptr);
  EXPECT_EQ(ok("remove", {{"rid", rid}, {"kind", "Menu"}, {"item", {a[0], "MenuItem"}}}), nullptr);
  // Taking an item out of the menu does not close its resource. This second removal fails for lack
  // of membership, and the calls below still read and change a by its resource id.
  EXPECT_EQ(error("remove", {{"rid", rid}, {"kind", "Menu"}, {"item", {a[0], "MenuItem"}}}), "menu error: the item is not in this menu");
  EXPECT_EQ(ok("items", {{"rid", rid}, {"kind", "Menu"}}).size(), 1u);
  EXPECT_EQ(ok("get", {{"rid", rid}, {"kind", "Menu"}, {"id", "nothing"}}), nullptr);

  // Text, enabled state and accelerator of one item.
  EXPECT_EQ(ok("text", {{"rid", a[0]}, {"kind", "MenuItem"}}), "A");
  EXPECT_EQ(ok("set_enabled", {{"rid", a[0]}, {"kind", "MenuItem"}, {"enabled", false}}), nullptr);
  EXPECT_EQ(ok("is_enabled", {{"rid", a[0]}, {"kind", "MenuItem"}}), false);
  EXPECT_EQ(ok("set_accelerator", {{"rid", a[0]}, {"kind", "MenuItem"}, {"accelerator", "Shift+F5"}}), nullptr);
  EXPECT_EQ(ok("set_checked", {{"rid", b[0]}, {"checked", true}}), nullptr);
  EXPECT_EQ(ok("is_checked", {{"rid", b[0]}}), true);
  EXPECT_EQ(ok("set_as_help_menu_for_nsapp", {{"rid", rid}}), nullptr);
  // The two NSApp commands answer null here, even for a resource id that this test was never
  // given. The rid must still be a number, as the last refusal case of the next test shows.
  EXPECT_EQ(ok("set_as_windows_menu_for_nsapp", {{"rid", 4242}}), nullptr);
}

TEST_F(MenuTest, KindsAndShapesAreCheckedAndARefusalLeavesNothing) {
  const JsonValue menu = ok("new", {{"kind", "Menu"}});
  const JsonValue item = ok("new", {{"kind", "MenuItem"}, {"options", {{"text", "x"}}}});
  const std::string rid = menu[0].dump();
  // Taken before the cases and compared after them all, so a resource left behind by a refused
  // call would show in the count.
  const std::size_t kept = resources();
  struct Case {
    std::string command;
    JsonValue payload;
    std::string text;
  };
  // Two kinds of refusal are easy to confuse. An id whose resource is of another kind is answered
  // as an invalid id, as when the menu is listed as a Submenu. A kind that cannot take the command
  // at all gives "Unexpected menu kind", as when appending to a MenuItem.
  const Case cases[] = {
      {"append", {{"rid", menu[0]}, {"kind", "Menu"}, {"items", {{{"id", "no-text"}}}}},
       "invalid args `items` for command `append`: data did not match any variant of the menu item entry type"},
      {"append", {{"rid", menu[0]}, {"kind", "Menu"}, {"items", {42}}},
       "invalid args `items` for command `append`: data did not match any variant of the menu item entry type"},
      // The first entry is fine, the second's accelerator is not: neither is kept.
      {"append", {{"rid", menu[0]}, {"kind", "Menu"}, {"items", {{{"text", "ok"}}, {{"text", "bad"}, {"accelerator", "Ctrl+Nope"}}}}},
       "menu error: invalid accelerator `Ctrl+Nope`: unknown key `Nope`"},
      {"new", {{"kind", "MenuItem"}, {"options", {{"text", "t"}, {"accelerator", "Ctrl+Shift"}}}},
       "menu error: invalid accelerator `Ctrl+Shift`: no key"},
      {"new", {{"kind", "Menu"}, {"options", {{"items", {{{"text", "sub"}, {"items", {{{"item", "Nonsense"}}}}}}}}}},
       "invalid args `options` for command `new`: unknown variant `Nonsense` for `item`"},
      {"new", {{"kind", "Widget"}}, "invalid args `kind` for command `new`: unknown variant `Widget`, expected one of `Menu`, `MenuItem`, `Predefined`, `Submenu`, `Check`, `Icon`"},
      {"new", {{"kind", "MenuItem"}, {"handler", "77"}},
       "invalid args `handler` for command `new`: invalid channel value `77`, expected a string in the `__CHANNEL__:ID` format"},
      {"new", {{"kind", "Icon"}, {"options", {{"text", "t"}, {"icon", 999}}}}, "invalid icon: The resource id 999 is invalid."},
      {"items", {{"rid", menu[0]}, {"kind", "Submenu"}}, "The resource id " + rid + " is invalid."},
      {"append", {{"rid", item[0]}, {"kind", "MenuItem"}, {"items", JsonValue::array()}}, "Unexpected menu kind"},
      {"text", {{"rid", menu[0]}, {"kind", "Menu"}}, "Unexpected menu kind"},
      {"is_checked", {{"rid", item[0]}}, "The resource id " + item[0].dump() + " is invalid."},
      {"append", {{"rid", menu[0]}, {"kind", "Menu"}, {"items", {{menu[0], "Menu"}}}}, "menu error: a menu cannot hold itself"},
      {"append", {{"kind", "Menu"}, {"items", JsonValue::array()}}, "command append missing required key rid"},
      {"set_enabled", {{"rid", item[0]}, {"kind", "MenuItem"}, {"enabled", "yes"}},
       "invalid args `enabled` for command `set_enabled`: invalid type: string, expected a boolean"},
      {"popup", {{"rid", menu[0]}, {"kind", "Menu"}, {"window", "nowhere"}}, "window not found"},
      {"set_as_help_menu_for_nsapp", {{"rid", "one"}},
       "invalid args `rid` for command `set_as_help_menu_for_nsapp`: invalid type: string, expected u32"},
  };
  for (const auto& c : cases) EXPECT_EQ(error(c.command, c.payload), c.text) << c.command << " " << c.payload.dump();
  EXPECT_EQ(resources(), kept);
  // The count covers the resource table alone; this shows that the good first entry of the
  // half-bad append was not attached to the menu either.
  EXPECT_EQ(ok("items", {{"rid", menu[0]}, {"kind", "Menu"}}), JsonValue::array());
  // The accelerator refused on an existing item leaves the old one.
  EXPECT_EQ(ok("set_accelerator", {{"rid", item[0]}, {"kind", "MenuItem"}, {"accelerator", "Alt+X"}}), nullptr);
  // Split at the plus signs, "Alt++" is "Alt" followed by two empty parts.
  EXPECT_EQ(error("set_accelerator", {{"rid", item[0]}, {"kind", "MenuItem"}, {"accelerator", "Alt++"}}),
            "menu error: invalid accelerator `Alt++`: empty part");
}

TEST_F(MenuTest, ShapesAreToldApartByTheirMembers) {
  const JsonValue menu = ok("new", {{"kind", "Menu"}});
  // One pixel of four bytes. The answer is the resource id that the "icon" member of the Icon
  // entry refers to.
  const JsonValue image = call("plugin:image|new", {{"rgba", {1, 2, 3, 4}}, {"width", 1}, {"height", 1}}).second;
  const std::pair<JsonValue, std::string> shapes[] = {
      {{{"text", "s"}, {"items", JsonValue::array()}}, "Submenu"},
      {{{"text", "c"}, {"checked", false}}, "Check"},
      {{{"text", "i"}, {"icon", image}}, "Icon"},
      {{{"text", "p"}}, "MenuItem"},
      {{{"item", "Copy"}}, "Predefined"},
      {{{"item", {{"About", {{"name", "Quorvane"}, {"authors", {"A", "B"}}}}}}}, "Predefined"},
      // "checked" of the wrong type rules the check shape out; the plain one fits.
      {{{"text", "p2"}, {"checked", "yes"}}, "MenuItem"},
  };
  for (const auto& [entry, kind] : shapes) {
    ASSERT_EQ(ok("append", {{"rid", menu[0]}, {"kind", "Menu"}, {"items", {entry}}}), nullptr) << entry.dump();
    // The menu grows by one entry each round, so the last one listed is the one just appended.
    // Element 2 of a listed entry is its kind.
    EXPECT_EQ(ok("items", {{"rid", menu[0]}, {"kind", "Menu"}}).back()[2], kind) << entry.dump();
  }
}

TEST_F(MenuTest, PredefinedItemsPopupsAndTheAppMenu) {
  const JsonValue menu = ok("create_default");
  ASSERT_TRUE(menu.is_array());
  const JsonValue previous = ok("set_as_window_menu", {{"rid", menu[0]}, {"window", "main"}});
  EXPECT_EQ(previous, nullptr);
  const auto& bar = *window().menu_bar;
  std::vector<std::string> titles;
  for (const auto& node : bar) titles.push_back(node.text);
  EXPECT_EQ(titles, (std::vector<std::string>{"File", "Edit", "View", "Window", "Help"}));

  // Predefined items act on the window that shows them; About shows the application's facts.
  const MenuNode& minimize = bar[3].children[0];
  EXPECT_EQ(minimize.text, "Minimize");
  // By the order checked above, bar[3] is Window and bar[4] is Help. Predefined items act during
  // the click itself, so no drain is needed before looking at the result.
  window().activate_menu_item(minimize.token);
  EXPECT_EQ(window().menu_actions, std::vector<harbor::platform::MenuAction>{harbor::platform::MenuAction::Minimize});
  window().activate_menu_item(bar[4].children[0].token);
  ASSERT_EQ(window().about_shown.size(), 1u);
  EXPECT_EQ(window().about_shown[0].name, "Quorvane");
  EXPECT_EQ(window().about_shown[0].version, "0.1.7");

  // A pop-up at a position; macOS-only predefined items are left out of what is shown.
  const JsonValue context = ok("new", {{"kind", "Menu"}, {"options", {{"items", {{{"text", "Inspect"}}, {{"item", "Services"}}}}}}});
  EXPECT_EQ(ok("popup", {{"rid", context[0]}, {"kind", "Menu"}, {"at", {{"Logical", {{"x", 10}, {"y", 20.5}}}}}}), nullptr);
  ASSERT_EQ(window().popups.size(), 1u);
  ASSERT_TRUE(window().popups[0].at);
  EXPECT_EQ(window().popups[0].at->y, 20.5);
  ASSERT_EQ(window().popups[0].items.size(), 1u);
  EXPECT_EQ(window().popups[0].items[0].text, "Inspect");

  // The application's menu becomes the windows' menu bar; the previous one is answered.
  EXPECT_EQ(ok("set_as_app_menu", {{"rid", context[0]}}), nullptr);
  // The bar is now the Inspect menu, with Services left out, in place of the five default titles.
  EXPECT_EQ(window().menu_bar->size(), 1u);
  // Each setter answers the menu it replaces. The first app menu replaced none, so this call is
  // the first to give one back, context. The next call gives menu, because the app menu set here
  // is what the window was showing.
  EXPECT_EQ(ok("set_as_app_menu", {{"rid", menu[0]}}), context);
  EXPECT_EQ(ok("set_as_window_menu", {{"rid", context[0]}}), menu);
}

// A click on a check item rebuilds the bar later, on the loop: that waiting task must not
// keep an application alive that everyone else has let go.
TEST(MenuClick, TheWaitingRebuildHoldsTheApplicationWeakly) {
  std::weak_ptr<harbor::Application> released;
  {
    // The harness lives in this block so that it is destroyed before the check, whereas a
    // fixture's member would outlive the test body. That is why the grants are repeated here.
    Harness h;
    h.open_window();
    for (const auto& entry : harbor::modules::menu_commands()) h.gate->granted.insert("plugin:menu|" + std::string(entry.name));
    auto answer = h.call("plugin:menu|new", {{"kind", "Menu"}, {"options", {{"items", {{{"text", "Wrap"}, {"checked", false}}}}}}});
    ASSERT_TRUE(answer);
    const JsonValue menu = JsonValue::parse(answer->body);
    ASSERT_TRUE(h.call("plugin:menu|set_as_window_menu", {{"rid", menu[0]}}));
    auto& window = dynamic_cast<harbor::platform::TestWindow&>(*h.app->get_window("main")->native());
    ASSERT_TRUE(window.menu_bar);
    window.activate_menu_item(window.menu_bar->at(0).token);  // the rebuild waits in the loop's queue
    // Taken after the click with no drain in between, so the rebuild is still queued when the
    // harness goes.
    released = h.app;
  }
  // Expired means that no strong pointer to the application is left; one held by a task still
  // waiting would make this false.
  EXPECT_TRUE(released.expired());
}

}  // namespace
}  // namespace bridge_test
