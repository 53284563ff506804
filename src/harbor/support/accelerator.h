// Keyboard accelerators of menu items, read from texts such as "CmdOrCtrl+Shift+S".
#pragma once

#include <string>
#include <string_view>

#include "harbor/support/result.h"

namespace harbor::support {

struct Accelerator {
  enum Modifier : unsigned { Ctrl = 1, Shift = 2, Alt = 4, Super = 8 };
  unsigned modifiers = 0;
  /// One key in its canonical name: "A" to "Z", "0" to "9", "F1" to "F24", "Space", "Tab",
  /// "Enter", "Escape", "Backspace", "Delete", "Insert", "Home", "End", "PageUp",
  /// "PageDown", "Up", "Down", "Left", "Right", "Plus", or one of = - , . / ; ' [ ] \ `.
  std::string key;

  /// The accelerator as menus show it: "Ctrl+Shift+S".
  std::string text() const;
  friend bool operator==(const Accelerator&, const Accelerator&) = default;
};

/// Reads modifiers and exactly one key separated by "+", names in any case ("Ctrl" or
/// "Control", "Alt" or "Option", "Super", "Meta", "Cmd" or "Command", "CmdOrCtrl" and
/// "CommandOrControl" meaning Ctrl here). A text that is not of this form fails with
/// "invalid accelerator `{text}`: {reason}".
Result<Accelerator> parse_accelerator(std::string_view text);

}  // namespace harbor::support
