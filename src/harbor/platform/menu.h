// Native menus as the backends show them: a description the framework builds from its
// menu resources, shown as a window's menu bar or as a pop-up, and the activations that
// come back. GTK puts the bar above the window's web view (GtkMenuBar), Win32 sets an
// HMENU on the window.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "harbor/shared/icon_image.h"
#include "harbor/support/accelerator.h"

namespace harbor::platform {

/// What a predefined item does on this platform, done by the backend on its window.
enum class MenuAction {
  NoAction,  // not "None": X11 headers define that as a macro
  Copy,
  Cut,
  Paste,
  Delete,
  SelectAll,
  Undo,
  Redo,
  Minimize,
  Maximize,
  Fullscreen,
  Hide,
  CloseWindow,
};

struct MenuNode {
  enum class Type { Item, Check, Submenu, Separator, Header };
  Type type = Type::Item;
  /// Handed back on activation.
  std::uint32_t token = 0;
  std::string text;
  bool enabled = true;
  bool checked = false;
  std::optional<support::Accelerator> accelerator;
  std::optional<IconImage> icon;
  std::vector<MenuNode> children;  // of a submenu
};

/// Called on the event-loop thread with the token of the activated item.
using MenuActivated = std::function<void(std::uint32_t token)>;

/// Where a pop-up opens, in logical pixels from the window's client area's top left.
struct MenuPosition {
  double x = 0;
  double y = 0;
};

/// Facts an About item shows.
struct AboutFacts {
  std::string name, version, short_version, authors, comments, copyright, license, website, website_label, credits;
  std::optional<IconImage> icon;
};

}  // namespace harbor::platform
