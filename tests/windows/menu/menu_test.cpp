// The Win32 menus of the main window under Wine: the HMENU read back with GetMenu and
// GetMenuItemInfoW, its accelerator table, a command reaching the activation handler, the
// bar taken off again, and a pop-up chosen from with the keyboard.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "harbor/platform/win32/main_window.h"
#include "window_support.h"

namespace harbor::platform::win32 {
namespace {

// Gives a real window menus built from MenuNode trees, then reads the Win32 objects back to check
// text, state, ids and accelerators. Tokens link both ends: a test picks one for each item, and
// choosing the item must pass that token to the handler, which records it in a vector. The bar is
// tested by sending WM_COMMAND directly, while the pop-up needs the message loop to run and a
// timer that posts keys to it.
std::unique_ptr<MainWindow> make_menu_window() {
  WindowSettings settings;
  settings.label = "main";
  settings.title = "menus";
  settings.width = 640.0;
  settings.height = 480.0;
  settings.visible = true;
  return make_window(settings);
}

// The submenu handle is borrowed: it belongs to the parent menu and is destroyed with it.
struct ItemFacts {
  std::wstring text;
  UINT type = 0, state = 0, id = 0;
  HMENU submenu = nullptr;
};

ItemFacts item(HMENU menu, UINT position) {
  ItemFacts facts;
  wchar_t text[128] = {};
  MENUITEMINFOW info{};
  info.cbSize = sizeof info;
  info.fMask = MIIM_FTYPE | MIIM_STATE | MIIM_ID | MIIM_SUBMENU | MIIM_STRING;
  info.dwTypeData = text;
  info.cch = 127;
  // TRUE selects the item by position, not by command id. A failed call is recorded and the facts
  // come back empty.
  EXPECT_TRUE(GetMenuItemInfoW(menu, position, TRUE, &info)) << position;
  facts.text = text;
  facts.type = info.fType;
  facts.state = info.fState;
  facts.id = info.wID;
  facts.submenu = info.hSubMenu;
  return facts;
}

// Fields not set here keep MenuNode's defaults; file_menu changes the flags and accelerators
// afterwards.
MenuNode leaf(MenuNode::Type type, std::uint32_t token, std::string text) {
  MenuNode node;
  node.type = type;
  node.token = token;
  node.text = std::move(text);
  return node;
}

std::vector<MenuNode> file_menu() {
  MenuNode file = leaf(MenuNode::Type::Submenu, 1, "File");
  MenuNode open = leaf(MenuNode::Type::Item, 7, "Open");
  open.accelerator = support::parse_accelerator("CmdOrCtrl+Shift+O").value();
  MenuNode wrap = leaf(MenuNode::Type::Check, 8, "Wrap");
  wrap.checked = true;
  MenuNode gone = leaf(MenuNode::Type::Item, 9, "Gone");
  gone.enabled = false;
  MenuNode tiled = leaf(MenuNode::Type::Item, 10, "Tile");
  tiled.accelerator = support::parse_accelerator("Super+T").value();  // shown, not bound
  // The nodes are copied into the list, so changes to them have to come before this line.
  file.children = {open, wrap, leaf(MenuNode::Type::Separator, 0, ""), gone, tiled};
  return {file};
}

TEST(Win32Menu, TheBarIsTheWindowsHmenuAndCommandsReachTheHandler) {
  auto window = make_menu_window();
  ASSERT_TRUE(window);
  std::vector<std::uint32_t> activated;
  ASSERT_TRUE(window->set_menu(file_menu(), [&](std::uint32_t token) { activated.push_back(token); }));

  HMENU bar = GetMenu(window->hwnd());
  ASSERT_NE(bar, nullptr);
  ASSERT_EQ(GetMenuItemCount(bar), 1);
  const ItemFacts file = item(bar, 0);
  EXPECT_EQ(file.text, L"File");
  ASSERT_NE(file.submenu, nullptr);
  ASSERT_EQ(GetMenuItemCount(file.submenu), 5);
  const ItemFacts open = item(file.submenu, 0), wrap = item(file.submenu, 1), separator = item(file.submenu, 2),
                  gone = item(file.submenu, 3);
  // CmdOrCtrl becomes Ctrl here, and the tab puts the key text in the menu's right-hand column.
  EXPECT_EQ(open.text, L"Open\tCtrl+Shift+O");
  EXPECT_EQ(open.state & MFS_DISABLED, 0u);
  EXPECT_EQ(wrap.text, L"Wrap");
  EXPECT_NE(wrap.state & MFS_CHECKED, 0u);
  EXPECT_NE(separator.type & MFT_SEPARATOR, 0u);
  EXPECT_NE(gone.state & MFS_DISABLED, 0u);

  // The bar's accelerators: Ctrl+Shift+O for "Open"; none for the Windows-key one.
  HACCEL table = window->menus()->accelerators();
  ASSERT_NE(table, nullptr);
  ACCEL accels[4] = {};
  // The buffer has room for four, so a count of 1 proves that "Tile" got no entry.
  ASSERT_EQ(CopyAcceleratorTableW(table, accels, 4), 1);
  // With FVIRTKEY the key is a virtual-key code, which for a letter equals its upper-case
  // character.
  EXPECT_EQ(accels[0].key, 'O');
  EXPECT_EQ(accels[0].fVirt, FVIRTKEY | FCONTROL | FSHIFT);
  EXPECT_EQ(accels[0].cmd, open.id);

  // A menu command and an accelerator command both reach the handler with the item's token.
  SendMessageW(window->hwnd(), WM_COMMAND, MAKEWPARAM(open.id, 0), 0);
  // The high word tells the source: 1 for an accelerator, 0 for a menu. SendMessageW returns after
  // the handler has run, so the vector can be checked at once.
  SendMessageW(window->hwnd(), WM_COMMAND, MAKEWPARAM(wrap.id, 1), 0);
  EXPECT_EQ(activated, (std::vector<std::uint32_t>{7, 8}));

  // Replaced, then taken off.
  std::vector<MenuNode> other = {leaf(MenuNode::Type::Submenu, 2, "Edit")};
  ASSERT_TRUE(window->set_menu(other, [](std::uint32_t) {}));
  EXPECT_EQ(item(GetMenu(window->hwnd()), 0).text, L"Edit");
  // "Edit" has no accelerators, which gives no table at all, and the one of the old menu must be
  // gone.
  EXPECT_EQ(window->menus()->accelerators(), nullptr);
  ASSERT_TRUE(window->set_menu(std::nullopt, nullptr));
  EXPECT_EQ(GetMenu(window->hwnd()), nullptr);
}

// Keys for the pop-up's own loop, sent once it is open.
void CALLBACK choose_second_item(HWND, UINT, UINT_PTR id, DWORD) {
  // A timer repeats until it is killed, and the keys must be posted only once.
  KillTimer(nullptr, id);
  // #32768 is the system's window class for menus.
  HWND popup = FindWindowW(L"#32768", nullptr);
  if (!popup) return;
  // A newly opened pop-up has no item selected: the first Down selects "First", the second
  // "Second", and Return chooses it, which gives token 22.
  for (WPARAM key : {VK_DOWN, VK_DOWN, VK_RETURN}) PostMessageW(popup, WM_KEYDOWN, key, 0);
}

TEST(Win32Menu, APopupIsChosenFrom) {
  auto window = make_menu_window();
  ASSERT_TRUE(window);
  SetForegroundWindow(window->hwnd());
  std::vector<std::uint32_t> activated;
  std::vector<MenuNode> items = {leaf(MenuNode::Type::Item, 21, "First"), leaf(MenuNode::Type::Item, 22, "Second")};
  ASSERT_TRUE(window->popup_menu(items, MenuPosition{20, 30}, [&](std::uint32_t token) { activated.push_back(token); }));
  EXPECT_TRUE(activated.empty()) << "opened once the current message is done";
  // A timer without a window is dispatched by whichever loop runs on this thread, so it also fires
  // inside the menu's own loop while pump() is still busy.
  SetTimer(nullptr, 0, 300, choose_second_item);
  const DWORD start = GetTickCount();
  // Unsigned subtraction stays right when the tick count wraps: from 0xFFFFFFF0 to 0x10 is 32 ms.
  while (activated.empty() && GetTickCount() - start < 10000) {
    pump();
    Sleep(10);
  }
  EXPECT_EQ(activated, (std::vector<std::uint32_t>{22}));
}

}  // namespace
}  // namespace harbor::platform::win32
