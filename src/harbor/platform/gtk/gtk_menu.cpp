/*
 * Builds GTK menus from MenuNode trees and runs what their items ask for. The menu bar and the
 * pop-up share one recursive builder, which connects items to a common handler through
 * heap-allocated activation data that GTK frees along with the signal connection. The host keeps
 * at most one bar, with its accelerator group, and one pop-up; setting a new one destroys the old
 * one first. Predefined actions and the About dialog work directly on the window or its web view.
 */
#include "harbor/platform/gtk/gtk_menu.h"

#include <webkit2/webkit2.h>

#include <array>
#include <utility>

namespace harbor::platform::gtk {
namespace {

// Canonical key names (support/accelerator.h) to GDK key names.
constexpr std::array<std::pair<std::string_view, const char*>, 27> kKeyNames = {{
    {"Space", "space"},   {"Tab", "Tab"},           {"Enter", "Return"},      {"Escape", "Escape"},
    {"Backspace", "BackSpace"}, {"Delete", "Delete"}, {"Insert", "Insert"},   {"Home", "Home"},
    {"End", "End"},       {"PageUp", "Page_Up"},    {"PageDown", "Page_Down"}, {"Up", "Up"},
    {"Down", "Down"},     {"Left", "Left"},         {"Right", "Right"},       {"Plus", "plus"},
    {"=", "equal"},       {"-", "minus"},           {",", "comma"},           {".", "period"},
    {"/", "slash"},       {";", "semicolon"},       {"'", "apostrophe"},      {"[", "bracketleft"},
    {"]", "bracketright"}, {"\\", "backslash"},     {"`", "grave"},
}};

// Finds the GDK key value for a canonical key name. An unknown name ends as GDK_KEY_VoidSymbol,
// which fill() checks for before adding an accelerator.
guint keyval_of(const std::string& key) {
  if (key.size() == 1 && ((key[0] >= 'A' && key[0] <= 'Z') || (key[0] >= '0' && key[0] <= '9'))) {
    // GDK has separate key values for "q" and "Q", so letters are looked up in lower case: "Q"
    // becomes "q", while "7" stays as it is. Shift is carried by the modifiers instead.
    const char name[2] = {static_cast<char>(key[0] >= 'A' && key[0] <= 'Z' ? key[0] - 'A' + 'a' : key[0]), '\0'};
    return gdk_keyval_from_name(name);
  }
  // Single punctuation characters such as "=" also arrive here, because the test above takes
  // letters and digits alone.
  for (const auto& [canonical, gdk_name] : kKeyNames)
    if (key == canonical) return gdk_keyval_from_name(gdk_name);
  return gdk_keyval_from_name(key.c_str());  // F1 to F24 have the same names
}

// GTK 3 knows Alt as Mod1. Bits other than these four are dropped.
GdkModifierType modifiers_of(unsigned m) {
  unsigned out = 0;
  if (m & support::Accelerator::Ctrl) out |= GDK_CONTROL_MASK;
  if (m & support::Accelerator::Shift) out |= GDK_SHIFT_MASK;
  if (m & support::Accelerator::Alt) out |= GDK_MOD1_MASK;
  if (m & support::Accelerator::Super) out |= GDK_SUPER_MASK;
  return static_cast<GdkModifierType>(out);
}

// Returns a new reference that the caller must release, or nullptr for an empty icon or too few
// bytes; 16 x 16 needs 1024. The size is computed in size_t.
GdkPixbuf* pixbuf_of(const IconImage& icon) {
  if (icon.width == 0 || icon.height == 0 || icon.rgba.size() < std::size_t{icon.width} * icon.height * 4) return nullptr;
  // g_bytes_new copies the pixels, so the pixbuf does not depend on the icon's lifetime. The
  // pixbuf holds its own reference to the bytes.
  GBytes* bytes = g_bytes_new(icon.rgba.data(), icon.rgba.size());
  GdkPixbuf* pixbuf = gdk_pixbuf_new_from_bytes(bytes, GDK_COLORSPACE_RGB, TRUE, 8, static_cast<int>(icon.width),
                                                static_cast<int>(icon.height), static_cast<int>(icon.width * 4));
  g_bytes_unref(bytes);
  return pixbuf;
}

// An item's label, with its icon before it when it has one.
GtkWidget* labelled_item(GtkWidget* item, const MenuNode& node) {
  // A plain accelerator label reads no mnemonics, so an underscore in the text is shown as it is.
  GtkWidget* label = gtk_accel_label_new(node.text.c_str());
  gtk_label_set_xalign(GTK_LABEL(label), 0);
  // The label was made by hand, so it must be told which widget's accelerator to display.
  gtk_accel_label_set_accel_widget(GTK_ACCEL_LABEL(label), item);
  if (!node.icon) {
    gtk_container_add(GTK_CONTAINER(item), label);
    return item;
  }
  GtkWidget* box = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 6);
  // If the pixels cannot be used, the item still gets its label, without an image.
  if (GdkPixbuf* pixbuf = pixbuf_of(*node.icon)) {
    // The proportions are not kept: a 64 x 32 icon is stretched to the same square. The image
    // takes its own reference, so both pixbufs are released here.
    GdkPixbuf* scaled = gdk_pixbuf_scale_simple(pixbuf, 16, 16, GDK_INTERP_BILINEAR);
    gtk_container_add(GTK_CONTAINER(box), gtk_image_new_from_pixbuf(scaled));
    g_object_unref(scaled);
    g_object_unref(pixbuf);
  }
  gtk_box_pack_start(GTK_BOX(box), label, TRUE, TRUE, 0);
  gtk_container_add(GTK_CONTAINER(item), box);
  return item;
}

// The data behind one item's "activate" connection. The items of a menu share one handler and
// differ by token.
struct Activation {
  std::shared_ptr<MenuActivated> handler;
  std::uint32_t token;
  Guard guard;
};

void on_item_activate(GtkMenuItem*, gpointer data) {
  // Copies: an item that closes its window frees this data while the handler runs.
  const Activation a = *static_cast<Activation*>(data);
  a.guard([&] { (*a.handler)(a.token); });
}

// GTK calls this when the connection's closure goes away, which includes the destruction of the
// item.
void free_activation(gpointer data, GClosure*) { delete static_cast<Activation*>(data); }

}  // namespace

// The widgets are borrowed without taking references. The window in particular must still be valid
// when the host is destroyed, since the destructor takes the accelerator group off it.
MenuHost::MenuHost(GtkWindow* window, GtkBox* box, GtkWidget* content, std::function<GtkWidget*()> view, Guard guard)
    : m_window(window), m_box(box), m_content(content), m_view(std::move(view)), m_guard(std::move(guard)) {}

MenuHost::~MenuHost() {
  if (m_popup) gtk_widget_destroy(m_popup);
  if (m_bar) gtk_widget_destroy(m_bar);
  if (m_accel) {
    gtk_window_remove_accel_group(m_window, m_accel);
    g_object_unref(m_accel);
  }
}

// Appends one widget per node to the shell and calls itself for submenus, passing on the same
// handler and accelerator group, so shortcuts deep in a menu bar also reach the window.
void MenuHost::fill(GtkMenuShell* shell, const std::vector<MenuNode>& nodes, const std::shared_ptr<MenuActivated>& on_activate,
                    GtkAccelGroup* accel) {
  for (const auto& node : nodes) {
    GtkWidget* item = nullptr;
    switch (node.type) {
      case MenuNode::Type::Separator:
        item = gtk_separator_menu_item_new();
        break;
      case MenuNode::Type::Header:
        item = labelled_item(gtk_menu_item_new(), node);
        gtk_widget_set_sensitive(item, FALSE);
        break;
      case MenuNode::Type::Check:
        item = labelled_item(gtk_check_menu_item_new(), node);
        // Set before the handler is connected: setting the state activates the item.
        gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(item), node.checked);
        break;
      case MenuNode::Type::Item:
      case MenuNode::Type::Submenu:
        item = labelled_item(gtk_menu_item_new(), node);
        break;
    }
    if (node.type == MenuNode::Type::Submenu) {
      GtkWidget* submenu = gtk_menu_new();
      gtk_menu_set_accel_group(GTK_MENU(submenu), accel);
      fill(GTK_MENU_SHELL(submenu), node.children, on_activate, accel);
      gtk_menu_item_set_submenu(GTK_MENU_ITEM(item), submenu);
    } else if (node.type == MenuNode::Type::Item || node.type == MenuNode::Type::Check) {
      // Ownership of the Activation passes to the connection. Separators, headers and submenus get
      // none, so they never call the handler.
      g_signal_connect_data(item, "activate", G_CALLBACK(on_item_activate), new Activation{on_activate, node.token, m_guard},
                            free_activation, GConnectFlags{});
      // The accelerator emits the same "activate" signal as a click. A key GDK does not know
      // leaves the item usable, without a shortcut.
      if (node.accelerator)
        if (const guint key = keyval_of(node.accelerator->key); key != 0 && key != GDK_KEY_VoidSymbol)
          gtk_widget_add_accelerator(item, "activate", accel, key, modifiers_of(node.accelerator->modifiers), GTK_ACCEL_VISIBLE);
    }
    // Headers are skipped so that node.enabled cannot undo the insensitive state set above.
    if (node.type != MenuNode::Type::Header) gtk_widget_set_sensitive(item, node.enabled);
    gtk_menu_shell_append(shell, item);
  }
}

// Passing nullopt takes the current bar away; an empty list still creates a bar, with no items.
Result<void> MenuHost::set_menu(const std::optional<std::vector<MenuNode>>& bar, MenuActivated on_activate) {
  if (m_bar) {
    gtk_widget_destroy(m_bar);
    m_bar = nullptr;
  }
  // The host's reference and the window's are separate, so the group is both removed and released.
  if (m_accel) {
    gtk_window_remove_accel_group(m_window, m_accel);
    g_object_unref(m_accel);
    m_accel = nullptr;
  }
  if (!bar) return {};
  m_accel = gtk_accel_group_new();
  gtk_window_add_accel_group(m_window, m_accel);
  m_bar = gtk_menu_bar_new();
  fill(GTK_MENU_SHELL(m_bar), *bar, std::make_shared<MenuActivated>(std::move(on_activate)), m_accel);
  gtk_box_pack_start(m_box, m_bar, FALSE, FALSE, 0);
  // Packing puts the bar after the children already in the box, so it is moved to the first place,
  // above the content.
  gtk_box_reorder_child(m_box, m_bar, 0);
  gtk_widget_show_all(m_bar);
  return {};
}

// Returns once the menu has been asked to appear, not when an item is chosen. The menu must
// therefore outlive this call, and it stays in m_popup until the next pop-up or the destructor.
Result<void> MenuHost::popup(const std::vector<MenuNode>& items, std::optional<MenuPosition> at, MenuActivated on_activate) {
  if (m_popup) gtk_widget_destroy(m_popup);
  m_popup = gtk_menu_new();
  // This group is never added to the window, so the accelerators are displayed in the menu without
  // becoming window shortcuts.
  GtkAccelGroup* accel = gtk_accel_group_new();
  gtk_menu_set_accel_group(GTK_MENU(m_popup), accel);
  fill(GTK_MENU_SHELL(m_popup), items, std::make_shared<MenuActivated>(std::move(on_activate)), accel);
  g_object_unref(accel);  // the menu holds it
  gtk_menu_attach_to_widget(GTK_MENU(m_popup), GTK_WIDGET(m_window), nullptr);
  gtk_widget_show_all(m_popup);
  GdkWindow* gdk_window = gtk_widget_get_window(GTK_WIDGET(m_window));
  // A window that has not been realized has no GdkWindow to place the menu against. The menu just
  // built stays in m_popup and is destroyed later.
  if (!gdk_window) return make_error("the window is not shown");
  if (at) {
    // The content's allocation is in the top-level's coordinates: below the bar, if any.
    GtkAllocation content;
    gtk_widget_get_allocation(m_content, &content);
    // With the content at (0, 30) below a bar, position (10, 20) becomes (10, 50). The rectangle
    // is one pixel in size, and the menu's top-left corner is put on its top-left corner.
    const GdkRectangle rect{content.x + static_cast<int>(at->x), content.y + static_cast<int>(at->y), 1, 1};
    gtk_menu_popup_at_rect(GTK_MENU(m_popup), gdk_window, &rect, GDK_GRAVITY_NORTH_WEST, GDK_GRAVITY_NORTH_WEST, nullptr);
  } else {
    gtk_menu_popup_at_pointer(GTK_MENU(m_popup), nullptr);
  }
  return {};
}

void MenuHost::run_action(MenuAction action) {
  // The view is asked for on each action rather than stored. Without one the editing commands do
  // nothing, while the window actions still work.
  GtkWidget* view = m_view ? m_view() : nullptr;
  auto edit = [&](const char* command) {
    if (view) webkit_web_view_execute_editing_command(WEBKIT_WEB_VIEW(view), command);
  };
  GdkWindow* gdk_window = gtk_widget_get_window(GTK_WIDGET(m_window));
  // Without a GdkWindow the state is empty, so Fullscreen then takes the entering branch.
  const auto state = gdk_window ? gdk_window_get_state(gdk_window) : GdkWindowState{};
  switch (action) {
    case MenuAction::NoAction: break;
    case MenuAction::Copy: edit(WEBKIT_EDITING_COMMAND_COPY); break;
    case MenuAction::Cut: edit(WEBKIT_EDITING_COMMAND_CUT); break;
    case MenuAction::Paste: edit(WEBKIT_EDITING_COMMAND_PASTE); break;
    // WebKitGTK has no constant for this command, so its name is passed directly.
    case MenuAction::Delete: edit("Delete"); break;
    case MenuAction::SelectAll: edit(WEBKIT_EDITING_COMMAND_SELECT_ALL); break;
    case MenuAction::Undo: edit(WEBKIT_EDITING_COMMAND_UNDO); break;
    case MenuAction::Redo: edit(WEBKIT_EDITING_COMMAND_REDO); break;
    case MenuAction::Minimize: gtk_window_iconify(m_window); break;
    case MenuAction::Maximize:
      if (gtk_window_is_maximized(m_window)) gtk_window_unmaximize(m_window);
      else gtk_window_maximize(m_window);
      break;
    case MenuAction::Fullscreen:
      if (state & GDK_WINDOW_STATE_FULLSCREEN) gtk_window_unfullscreen(m_window);
      else gtk_window_fullscreen(m_window);
      break;
    case MenuAction::Hide: gtk_widget_hide(GTK_WIDGET(m_window)); break;
    // Goes through the window's delete event, like the close button, so a handler there can still
    // refuse; gtk_widget_destroy would not ask.
    case MenuAction::CloseWindow: gtk_window_close(m_window); break;
  }
}

// Shows the dialog without waiting for it. Empty facts are skipped so that their fields stay
// unset.
void MenuHost::show_about(const AboutFacts& facts) {
  GtkWidget* dialog = gtk_about_dialog_new();
  GtkAboutDialog* about = GTK_ABOUT_DIALOG(dialog);
  gtk_window_set_transient_for(GTK_WINDOW(dialog), m_window);
  gtk_about_dialog_set_program_name(about, facts.name.c_str());
  // Version "2.1.0" with short version "2.1" is shown as "2.1.0 (2.1)".
  const std::string version = facts.short_version.empty() ? facts.version : facts.version + " (" + facts.short_version + ")";
  if (!version.empty()) gtk_about_dialog_set_version(about, version.c_str());
  if (!facts.comments.empty()) gtk_about_dialog_set_comments(about, facts.comments.c_str());
  if (!facts.copyright.empty()) gtk_about_dialog_set_copyright(about, facts.copyright.c_str());
  if (!facts.license.empty()) gtk_about_dialog_set_license(about, facts.license.c_str());
  if (!facts.website.empty()) gtk_about_dialog_set_website(about, facts.website.c_str());
  if (!facts.website_label.empty()) gtk_about_dialog_set_website_label(about, facts.website_label.c_str());
  if (!facts.authors.empty()) {
    // The text is passed as a single entry in a null-terminated list. GTK copies the list, so a
    // local array is enough.
    const char* authors[] = {facts.authors.c_str(), nullptr};
    gtk_about_dialog_set_authors(about, authors);
  }
  if (!facts.credits.empty()) {
    const char* credits[] = {facts.credits.c_str(), nullptr};
    gtk_about_dialog_add_credit_section(about, "Credits", credits);
  }
  if (facts.icon)
    if (GdkPixbuf* logo = pixbuf_of(*facts.icon)) {
      gtk_about_dialog_set_logo(about, logo);
      g_object_unref(logo);
    }
  // The signal passes the dialog as first argument, so any response, closing included, destroys
  // it; nothing else keeps track of it.
  g_signal_connect(dialog, "response", G_CALLBACK(gtk_widget_destroy), nullptr);
  gtk_widget_show(dialog);
}

}  // namespace harbor::platform::gtk
