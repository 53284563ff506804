#include "harbor/platform/win32/win32_menu.h"

#include <array>
#include <string>

#include "harbor/platform/win32/dpi.h"
#include "harbor/platform/win32/wide.h"

namespace harbor::platform::win32 {
namespace {

constexpr UINT kOpenPopupMessage = WM_APP + 0x4d1;
constexpr UINT kShowAboutMessage = WM_APP + 0x4d2;
// Command ids below the system's SC_ range, skipping 0 (no command).
constexpr UINT kFirstId = 1, kLastId = 0xEFFF;

// The hosts of the windows that have one, for the message loop (event-loop thread).
std::map<HWND, MenuHost*>& hosts() {
  static std::map<HWND, MenuHost*> map;
  return map;
}

// Canonical key names (support/accelerator.h) to virtual-key codes.
constexpr std::array<std::pair<std::string_view, WORD>, 27> kKeys = {{
    {"Space", VK_SPACE},     {"Tab", VK_TAB},        {"Enter", VK_RETURN},    {"Escape", VK_ESCAPE},
    {"Backspace", VK_BACK},  {"Delete", VK_DELETE},  {"Insert", VK_INSERT},   {"Home", VK_HOME},
    {"End", VK_END},         {"PageUp", VK_PRIOR},   {"PageDown", VK_NEXT},   {"Up", VK_UP},
    {"Down", VK_DOWN},       {"Left", VK_LEFT},      {"Right", VK_RIGHT},     {"Plus", VK_OEM_PLUS},
    {"=", VK_OEM_PLUS},      {"-", VK_OEM_MINUS},    {",", VK_OEM_COMMA},     {".", VK_OEM_PERIOD},
    {"/", VK_OEM_2},         {";", VK_OEM_1},        {"'", VK_OEM_7},         {"[", VK_OEM_4},
    {"]", VK_OEM_6},         {"\\", VK_OEM_5},       {"`", VK_OEM_3},
}};

std::optional<WORD> virtual_key(const std::string& key) {
  if (key.size() == 1 && ((key[0] >= 'A' && key[0] <= 'Z') || (key[0] >= '0' && key[0] <= '9'))) return static_cast<WORD>(key[0]);
  if (key.size() >= 2 && key[0] == 'F') return static_cast<WORD>(VK_F1 + std::stoi(key.substr(1)) - 1);
  for (const auto& [name, vk] : kKeys)
    if (key == name) return vk;
  return std::nullopt;
}

// Windows has no accelerator flag for the Windows key: such an accelerator is shown, not bound.
std::optional<ACCEL> accel_of(const support::Accelerator& a, UINT id) {
  if (a.modifiers & support::Accelerator::Super) return std::nullopt;
  auto vk = virtual_key(a.key);
  if (!vk) return std::nullopt;
  BYTE flags = FVIRTKEY;
  if (a.modifiers & support::Accelerator::Ctrl) flags |= FCONTROL;
  if (a.modifiers & support::Accelerator::Shift) flags |= FSHIFT;
  if (a.modifiers & support::Accelerator::Alt) flags |= FALT;
  return ACCEL{flags, *vk, static_cast<WORD>(id)};
}

HBITMAP bitmap_of(const IconImage& icon) {
  if (icon.width == 0 || icon.height == 0 || icon.rgba.size() < std::size_t{icon.width} * icon.height * 4) return nullptr;
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = static_cast<LONG>(icon.width);
  info.bmiHeader.biHeight = -static_cast<LONG>(icon.height);
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  HBITMAP bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (!bitmap) return nullptr;
  auto* out = static_cast<std::uint8_t*>(bits);
  for (std::size_t i = 0; i + 3 < icon.rgba.size(); i += 4) {  // RGBA -> premultiplied BGRA
    const unsigned alpha = icon.rgba[i + 3];
    out[i] = static_cast<std::uint8_t>(icon.rgba[i + 2] * alpha / 255);
    out[i + 1] = static_cast<std::uint8_t>(icon.rgba[i + 1] * alpha / 255);
    out[i + 2] = static_cast<std::uint8_t>(icon.rgba[i] * alpha / 255);
    out[i + 3] = static_cast<std::uint8_t>(alpha);
  }
  return bitmap;
}

// Bitmaps of item icons are not owned by the menu; they are freed with it.
void destroy_menu(HMENU menu) {
  if (!menu) return;
  const int count = GetMenuItemCount(menu);
  for (int i = 0; i < count; ++i) {
    MENUITEMINFOW info{};
    info.cbSize = sizeof info;
    info.fMask = MIIM_BITMAP | MIIM_SUBMENU;
    if (!GetMenuItemInfoW(menu, static_cast<UINT>(i), TRUE, &info)) continue;
    if (info.hbmpItem && info.hbmpItem != HBMMENU_CALLBACK) DeleteObject(info.hbmpItem);
    if (info.hSubMenu) {
      destroy_menu(info.hSubMenu);
      // The parent's DestroyMenu would free it too: detach it first so it is freed once.
      info.fMask = MIIM_SUBMENU;
      info.hSubMenu = nullptr;
      SetMenuItemInfoW(menu, static_cast<UINT>(i), TRUE, &info);
    }
  }
  DestroyMenu(menu);
}

}  // namespace

MenuHost::MenuHost(HWND hwnd, Guard guard) : m_hwnd(hwnd), m_guard(std::move(guard)) { hosts()[hwnd] = this; }

MenuHost::~MenuHost() {
  hosts().erase(m_hwnd);
  if (m_bar) {
    if (IsWindow(m_hwnd) && GetMenu(m_hwnd) == m_bar) SetMenu(m_hwnd, nullptr);
    destroy_menu(m_bar);
  }
  if (m_accelerators) DestroyAcceleratorTable(m_accelerators);
}

HMENU MenuHost::build(const std::vector<MenuNode>& nodes, bool bar, Built& built, UINT& next_id) {
  HMENU menu = bar ? CreateMenu() : CreatePopupMenu();
  for (const auto& node : nodes) {
    MENUITEMINFOW info{};
    info.cbSize = sizeof info;
    info.fMask = MIIM_FTYPE | MIIM_STATE;
    std::wstring text = widen(node.text);
    if (node.accelerator) text += L"\t" + widen(node.accelerator->text());
    switch (node.type) {
      case MenuNode::Type::Separator:
        info.fType = MFT_SEPARATOR;
        break;
      case MenuNode::Type::Header:
        info.fMask |= MIIM_STRING;
        info.fState = MFS_DISABLED;
        break;
      case MenuNode::Type::Submenu:
        info.fMask |= MIIM_STRING | MIIM_SUBMENU;
        info.hSubMenu = build(node.children, false, built, next_id);
        break;
      case MenuNode::Type::Item:
      case MenuNode::Type::Check:
        if (next_id > kLastId) continue;  // more items than one menu can number
        info.fMask |= MIIM_STRING | MIIM_ID;
        info.wID = next_id++;
        built.tokens[info.wID] = node.token;
        if (node.type == MenuNode::Type::Check && node.checked) info.fState |= MFS_CHECKED;
        if (node.accelerator)
          if (auto accel = accel_of(*node.accelerator, info.wID)) built.accelerators.push_back(*accel);
        break;
    }
    if (node.type != MenuNode::Type::Separator && node.type != MenuNode::Type::Header && !node.enabled) info.fState |= MFS_DISABLED;
    if (info.fMask & MIIM_STRING) info.dwTypeData = text.data();
    if (node.icon && node.type != MenuNode::Type::Separator)
      if (HBITMAP bitmap = bitmap_of(*node.icon)) {
        info.fMask |= MIIM_BITMAP;
        info.hbmpItem = bitmap;
      }
    InsertMenuItemW(menu, static_cast<UINT>(GetMenuItemCount(menu)), TRUE, &info);
  }
  return menu;
}

Result<void> MenuHost::set_menu(const std::optional<std::vector<MenuNode>>& bar, MenuActivated on_activate) {
  HMENU old = m_bar;
  HACCEL old_accelerators = m_accelerators;
  m_bar = nullptr;
  m_accelerators = nullptr;
  m_bar_built = {};
  m_on_bar = nullptr;
  if (bar) {
    UINT next_id = kFirstId;
    m_bar = build(*bar, true, m_bar_built, next_id);
    if (!m_bar) return make_error("failed to create the menu: " + system_error_text(GetLastError()));
    if (!m_bar_built.accelerators.empty())
      m_accelerators = CreateAcceleratorTableW(m_bar_built.accelerators.data(), static_cast<int>(m_bar_built.accelerators.size()));
    m_on_bar = std::move(on_activate);
  }
  const BOOL set = SetMenu(m_hwnd, m_bar);
  DrawMenuBar(m_hwnd);
  destroy_menu(old);
  if (old_accelerators) DestroyAcceleratorTable(old_accelerators);
  if (!set) return make_error("failed to set the window's menu: " + system_error_text(GetLastError()));
  return {};
}

Result<void> MenuHost::popup(const std::vector<MenuNode>& items, std::optional<MenuPosition> at, MenuActivated on_activate) {
  m_pending_popup = Pending{items, at, std::move(on_activate)};
  if (!PostMessageW(m_hwnd, kOpenPopupMessage, 0, 0)) return make_error(system_error_text(GetLastError()));
  return {};
}

void MenuHost::open_pending_popup() {
  if (!m_pending_popup) return;
  Pending pending = std::move(*m_pending_popup);
  m_pending_popup.reset();
  Built built;
  UINT next_id = kFirstId;
  HMENU menu = build(pending.items, false, built, next_id);
  POINT point{};
  if (pending.at) {
    const double scale = dpi_for_window(m_hwnd) / 96.0;
    point = {static_cast<LONG>(pending.at->x * scale), static_cast<LONG>(pending.at->y * scale)};
    ClientToScreen(m_hwnd, &point);
  } else {
    GetCursorPos(&point);
  }
  // The foreground rule: a pop-up of a window that is not in front closes at once otherwise.
  SetForegroundWindow(m_hwnd);
  const UINT chosen = static_cast<UINT>(
      TrackPopupMenuEx(menu, TPM_RETURNCMD | TPM_RIGHTBUTTON | TPM_LEFTALIGN | TPM_TOPALIGN, point.x, point.y, m_hwnd, nullptr));
  destroy_menu(menu);
  if (auto it = built.tokens.find(chosen); it != built.tokens.end() && pending.on_activate)
    m_guard([&] { pending.on_activate(it->second); });
}

void MenuHost::run_action(MenuAction action) {
  HWND focus = GetFocus();
  auto edit = [&](UINT msg, WPARAM wp = 0, LPARAM lp = 0) {
    if (focus) SendMessageW(focus, msg, wp, lp);
  };
  switch (action) {
    case MenuAction::NoAction: break;
    case MenuAction::Copy: edit(WM_COPY); break;
    case MenuAction::Cut: edit(WM_CUT); break;
    case MenuAction::Paste: edit(WM_PASTE); break;
    case MenuAction::Delete: edit(WM_CLEAR); break;
    case MenuAction::SelectAll: edit(EM_SETSEL, 0, -1); break;
    case MenuAction::Undo: edit(WM_UNDO); break;
    case MenuAction::Redo: break;  // edit controls have no redo
    case MenuAction::Minimize: ShowWindow(m_hwnd, SW_MINIMIZE); break;
    case MenuAction::Maximize: ShowWindow(m_hwnd, IsZoomed(m_hwnd) ? SW_RESTORE : SW_MAXIMIZE); break;
    case MenuAction::Fullscreen:
      if (m_restore_bounds) {
        SetWindowLongPtrW(m_hwnd, GWL_STYLE, m_restore_style);
        const RECT r = *m_restore_bounds;
        m_restore_bounds.reset();
        SetWindowPos(m_hwnd, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top, SWP_NOZORDER | SWP_FRAMECHANGED);
      } else {
        RECT r{};
        GetWindowRect(m_hwnd, &r);
        m_restore_bounds = r;
        m_restore_style = GetWindowLongPtrW(m_hwnd, GWL_STYLE);
        MONITORINFO monitor{};
        monitor.cbSize = sizeof monitor;
        GetMonitorInfoW(MonitorFromWindow(m_hwnd, MONITOR_DEFAULTTONEAREST), &monitor);
        SetWindowLongPtrW(m_hwnd, GWL_STYLE, m_restore_style & ~static_cast<LONG_PTR>(WS_OVERLAPPEDWINDOW));
        const RECT& m = monitor.rcMonitor;
        SetWindowPos(m_hwnd, HWND_TOP, m.left, m.top, m.right - m.left, m.bottom - m.top, SWP_FRAMECHANGED);
      }
      break;
    case MenuAction::Hide: ShowWindow(m_hwnd, SW_HIDE); break;
    case MenuAction::CloseWindow: PostMessageW(m_hwnd, WM_CLOSE, 0, 0); break;
  }
}

void MenuHost::show_about(const AboutFacts& facts) {
  // The message box runs a loop of its own: shown once the current message is done.
  m_pending_about = facts;
  PostMessageW(m_hwnd, kShowAboutMessage, 0, 0);
}

bool MenuHost::handle(UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_COMMAND && lp == 0 && (HIWORD(wp) == 0 || HIWORD(wp) == 1)) {
    auto it = m_bar_built.tokens.find(LOWORD(wp));
    if (it == m_bar_built.tokens.end() || !m_on_bar) return false;
    auto handler = m_on_bar;  // the handler may replace the bar
    const std::uint32_t token = it->second;
    m_guard([&] { handler(token); });
    return true;
  }
  if (msg == kOpenPopupMessage) {
    open_pending_popup();
    return true;
  }
  if (msg == kShowAboutMessage && m_pending_about) {
    const AboutFacts facts = std::move(*m_pending_about);
    m_pending_about.reset();
    std::string text = facts.name;
    if (!facts.version.empty()) text += "\n" + facts.version;
    for (const std::string* line : {&facts.comments, &facts.copyright, &facts.authors, &facts.website, &facts.license, &facts.credits})
      if (!line->empty()) text += "\n" + *line;
    MessageBoxW(m_hwnd, widen(text).c_str(), widen("About " + facts.name).c_str(), MB_OK | MB_ICONINFORMATION);
    return true;
  }
  return false;
}

bool translate_menu_accelerator(MSG& msg) {
  if (msg.message != WM_KEYDOWN && msg.message != WM_SYSKEYDOWN) return false;
  HWND root = msg.hwnd ? GetAncestor(msg.hwnd, GA_ROOT) : nullptr;
  auto it = hosts().find(root);
  if (it == hosts().end() || !it->second->accelerators()) return false;
  return TranslateAcceleratorW(root, it->second->accelerators(), &msg) != 0;
}

}  // namespace harbor::platform::win32
