// Accelerator texts: modifiers and one key in any case and spelling, and the refusals.
#include <gtest/gtest.h>

#include "harbor/support/accelerator.h"

namespace {

using harbor::support::Accelerator;
using harbor::support::parse_accelerator;

TEST(Accelerator, ReadsModifiersAndOneKey) {
  // `text()` gives one canonical form whatever the input: modifiers come in a fixed order and keys
  // under one name, so `Shift+Option+ArrowUp` is shown as `Alt+Shift+Up`.
  const std::pair<const char*, const char*> cases[] = {
      {"CmdOrCtrl+Shift+S", "Ctrl+Shift+S"},   {"commandorcontrol+q", "Ctrl+Q"}, {"Alt+F4", "Alt+F4"},
      {"F24", "F24"},                          {"Ctrl+=", "Ctrl+="},             {"Ctrl+Plus", "Ctrl+Plus"},
      {"Shift+Option+ArrowUp", "Alt+Shift+Up"}, {"Super+Space", "Super+Space"},  {"Control+Esc", "Ctrl+Escape"},
      {"Ctrl+1", "Ctrl+1"},                    {"Ctrl+/", "Ctrl+/"},             {"Meta+Return", "Super+Enter"},
  };
  for (const auto& [text, shown] : cases) {
    auto parsed = parse_accelerator(text);
    ASSERT_TRUE(parsed) << text << ": " << parsed.error().message;
    EXPECT_EQ(parsed->text(), shown) << text;
  }
  // Modifiers are flags combined with `|`, so their order in the text leaves no trace in the
  // value.
  EXPECT_EQ(parse_accelerator("Ctrl+Shift+s")->modifiers, Accelerator::Ctrl | Accelerator::Shift);
}

TEST(Accelerator, RefusesWhatIsNotOneKeyWithModifiers) {
  // The first fault met decides the message. In `A+Ctrl` the key is already taken when `Ctrl` is
  // read, so it counts as a second key, not as a modifier. A repeated modifier is quoted as it was
  // typed: `Control`, although the first was `Ctrl`. Function keys run from F1 to F24, so both
  // neighbours are unknown.
  const std::pair<const char*, const char*> cases[] = {
      {"", "invalid accelerator ``: empty part"},
      {"Ctrl+", "invalid accelerator `Ctrl+`: empty part"},
      {"Ctrl+Shift", "invalid accelerator `Ctrl+Shift`: no key"},
      {"Ctrl+A+B", "invalid accelerator `Ctrl+A+B`: more than one key"},
      {"Ctrl+Hyper", "invalid accelerator `Ctrl+Hyper`: unknown key `Hyper`"},
      {"F25", "invalid accelerator `F25`: unknown key `F25`"},
      {"F0", "invalid accelerator `F0`: unknown key `F0`"},
      {"Ctrl+Control+X", "invalid accelerator `Ctrl+Control+X`: modifier `Control` given twice"},
      {"A+Ctrl", "invalid accelerator `A+Ctrl`: more than one key"},
  };
  for (const auto& [text, error] : cases) {
    auto parsed = parse_accelerator(text);
    ASSERT_FALSE(parsed) << text;
    EXPECT_EQ(parsed.error().message, error);
  }
}

}  // namespace
