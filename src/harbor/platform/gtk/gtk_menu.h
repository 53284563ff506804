// A GTK window's menus: the menu bar packed above its content, pop-up menus, and the
// actions of predefined items on the window and its web view.
#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <memory>

#include "harbor/platform/menu.h"
#include "harbor/platform/gtk/webkit_view.h"

namespace harbor::platform::gtk {

class MenuHost {
 public:
  /// `box` is the window's vertical box; the bar goes at its start, above `content`.
  /// `view` gives the web view's widget, or nullptr once there is none.
  MenuHost(GtkWindow* window, GtkBox* box, GtkWidget* content, std::function<GtkWidget*()> view, Guard guard);
  ~MenuHost();
  MenuHost(const MenuHost&) = delete;
  MenuHost& operator=(const MenuHost&) = delete;

  Result<void> set_menu(const std::optional<std::vector<MenuNode>>& bar, MenuActivated on_activate);
  Result<void> popup(const std::vector<MenuNode>& items, std::optional<MenuPosition> at, MenuActivated on_activate);
  void run_action(MenuAction action);
  void show_about(const AboutFacts& facts);

  /// The shown bar (for tests that read it back), or nullptr.
  GtkWidget* bar() const { return m_bar; }

 private:
  void fill(GtkMenuShell* shell, const std::vector<MenuNode>& nodes, const std::shared_ptr<MenuActivated>& on_activate,
            GtkAccelGroup* accel);

  GtkWindow* m_window;
  GtkBox* m_box;
  GtkWidget* m_content;
  std::function<GtkWidget*()> m_view;
  Guard m_guard;
  GtkWidget* m_bar = nullptr;
  GtkAccelGroup* m_accel = nullptr;
  GtkWidget* m_popup = nullptr;
};

}  // namespace harbor::platform::gtk
