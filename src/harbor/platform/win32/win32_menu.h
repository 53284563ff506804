// A Win32 window's menus: the HMENU set on the window with its accelerator table, pop-up
// menus, and the actions of predefined items. Item ids are handed out per build and mapped
// back to the framework's tokens when WM_COMMAND arrives.
#pragma once

#include <windows.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>

#include "harbor/platform/menu.h"
#include "harbor/support/result.h"

namespace harbor::platform::win32 {

class MenuHost {
 public:
  using Guard = std::function<void(const std::function<void()>&)>;
  MenuHost(HWND hwnd, Guard guard);
  ~MenuHost();
  MenuHost(const MenuHost&) = delete;
  MenuHost& operator=(const MenuHost&) = delete;

  Result<void> set_menu(const std::optional<std::vector<MenuNode>>& bar, MenuActivated on_activate);
  /// Opens the pop-up once the current message is done: TrackPopupMenuEx runs a loop of its own.
  Result<void> popup(const std::vector<MenuNode>& items, std::optional<MenuPosition> at, MenuActivated on_activate);
  void run_action(MenuAction action);
  void show_about(const AboutFacts& facts);

  /// The window procedure's hook: WM_COMMAND of the bar or an accelerator, and the host's
  /// own posted messages. True when the message was the host's.
  bool handle(UINT msg, WPARAM wp, LPARAM lp);

  /// The accelerators of the bar, or nullptr.
  HACCEL accelerators() const { return m_accelerators; }

 private:
  struct Built {
    std::map<UINT, std::uint32_t> tokens;  // command id -> token
    std::vector<ACCEL> accelerators;
  };
  HMENU build(const std::vector<MenuNode>& nodes, bool bar, Built& built, UINT& next_id);
  void open_pending_popup();

  HWND m_hwnd;
  Guard m_guard;
  HMENU m_bar = nullptr;
  HACCEL m_accelerators = nullptr;
  Built m_bar_built;
  MenuActivated m_on_bar;

  struct Pending {
    std::vector<MenuNode> items;
    std::optional<MenuPosition> at;
    MenuActivated on_activate;
  };
  std::optional<Pending> m_pending_popup;
  std::optional<AboutFacts> m_pending_about;
  std::optional<RECT> m_restore_bounds;  // while full screen
  LONG_PTR m_restore_style = 0;
};

/// For the message loop: translates a key message with the accelerators of the menu bar of
/// the top-level window it belongs to. True when it was turned into a command.
bool translate_menu_accelerator(MSG& msg);

}  // namespace harbor::platform::win32
