#include "harbor/support/accelerator.h"

#include <array>
#include <utility>

namespace harbor::support {
namespace {

std::string upper(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}

// Modifier names, upper case.
constexpr std::array<std::pair<std::string_view, unsigned>, 14> kModifiers = {{
    {"CTRL", Accelerator::Ctrl},
    {"CONTROL", Accelerator::Ctrl},
    {"CMDORCTRL", Accelerator::Ctrl},
    {"CMDORCONTROL", Accelerator::Ctrl},
    {"COMMANDORCONTROL", Accelerator::Ctrl},
    {"COMMANDORCTRL", Accelerator::Ctrl},
    {"SHIFT", Accelerator::Shift},
    {"ALT", Accelerator::Alt},
    {"OPTION", Accelerator::Alt},
    {"SUPER", Accelerator::Super},
    {"META", Accelerator::Super},
    {"CMD", Accelerator::Super},
    {"COMMAND", Accelerator::Super},
    {"WIN", Accelerator::Super},
}};

// Key names other than letters, digits and function keys: spelling (upper case) to the
// canonical name.
constexpr std::array<std::pair<std::string_view, std::string_view>, 34> kKeys = {{
    {"SPACE", "Space"},       {"TAB", "Tab"},           {"ENTER", "Enter"},     {"RETURN", "Enter"},
    {"ESCAPE", "Escape"},     {"ESC", "Escape"},        {"BACKSPACE", "Backspace"}, {"DELETE", "Delete"},
    {"DEL", "Delete"},        {"INSERT", "Insert"},     {"HOME", "Home"},       {"END", "End"},
    {"PAGEUP", "PageUp"},     {"PAGEDOWN", "PageDown"}, {"UP", "Up"},           {"ARROWUP", "Up"},
    {"DOWN", "Down"},         {"ARROWDOWN", "Down"},    {"LEFT", "Left"},       {"ARROWLEFT", "Left"},
    {"RIGHT", "Right"},       {"ARROWRIGHT", "Right"},  {"PLUS", "Plus"},       {"MINUS", "-"},
    {"=", "="},               {"-", "-"},               {",", ","},             {".", "."},
    {"/", "/"},               {";", ";"},               {"'", "'"},             {"[", "["},
    {"]", "]"},               {"\\", "\\"},
}};

bool canonical_key(std::string_view name, std::string& out) {
  const std::string u = upper(name);
  if (u.size() == 1 && ((u[0] >= 'A' && u[0] <= 'Z') || (u[0] >= '0' && u[0] <= '9'))) {
    out = u;
    return true;
  }
  if (u == "`") {
    out = "`";
    return true;
  }
  if (u.size() >= 2 && u.size() <= 3 && u[0] == 'F' && u[1] >= '1' && u[1] <= '9') {
    const int n = u.size() == 2 ? u[1] - '0' : (u[2] >= '0' && u[2] <= '9' ? (u[1] - '0') * 10 + (u[2] - '0') : 0);
    if (n >= 1 && n <= 24) {
      out = "F" + std::to_string(n);
      return true;
    }
  }
  for (const auto& [spelling, canonical] : kKeys)
    if (u == spelling) {
      out = canonical;
      return true;
    }
  return false;
}

}  // namespace

std::string Accelerator::text() const {
  std::string out;
  if (modifiers & Ctrl) out += "Ctrl+";
  if (modifiers & Alt) out += "Alt+";
  if (modifiers & Shift) out += "Shift+";
  if (modifiers & Super) out += "Super+";
  return out + key;
}

Result<Accelerator> parse_accelerator(std::string_view text) {
  auto fail = [&](const std::string& reason) {
    return make_error("invalid accelerator `" + std::string(text) + "`: " + reason);
  };
  Accelerator out;
  std::size_t start = 0;
  while (true) {
    const std::size_t plus = text.find('+', start);
    const std::string_view part = text.substr(start, plus == std::string_view::npos ? std::string_view::npos : plus - start);
    if (part.empty()) return fail("empty part");
    if (!out.key.empty()) return fail("more than one key");
    unsigned modifier = 0;
    const std::string u = upper(part);
    for (const auto& [name, bit] : kModifiers)
      if (u == name) modifier = bit;
    if (modifier) {
      if (out.modifiers & modifier) return fail("modifier `" + std::string(part) + "` given twice");
      out.modifiers |= modifier;
    } else if (!canonical_key(part, out.key)) {
      return fail("unknown key `" + std::string(part) + "`");
    }
    if (plus == std::string_view::npos) break;
    start = plus + 1;
  }
  if (out.key.empty()) return fail("no key");
  return out;
}

}  // namespace harbor::support
