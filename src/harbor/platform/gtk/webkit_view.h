// The web view of a GTK window: one WebKitWebView with its own web context, the host's
// custom schemes, the page scripts and the "ipc" message handler.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "harbor/platform/webview.h"
#include "harbor/shared/window_settings.h"
#include "harbor/support/result.h"

namespace harbor::platform::gtk {

/// Runs a handler of the framework, keeping a fatal stop for the loop.
using Guard = std::function<void(const std::function<void()>&)>;

/// The XDG data home ($XDG_DATA_HOME, else ~/.local/share) joined with `identifier`,
/// created with its parents. Nothing when the data home cannot be found (a warning is
/// written and the engine keeps its own default); an error when the folder cannot be made.
Result<std::optional<std::string>> resolve_user_data_folder(const std::string& identifier);

class WebKitView final : public WebView {
 public:
  /// Builds the view and starts the first navigation. `on_page_closed` runs when a page
  /// calls window.close: the view is then destroyed, its window stays.
  static Result<std::unique_ptr<WebKitView>> create(const WindowSettings& settings, WebViewOptions options, Guard guard,
                                                    std::function<void()> on_page_closed);
  ~WebKitView() override;

  /// The view's widget, or nullptr once a page has closed it.
  GtkWidget* widget() const { return m_alive ? m_view : nullptr; }

  void evaluate_script(const std::string& script) override;
  void evaluate_script_checked(const std::string& script, ScriptOutcome done) override;
  std::string url() const override;
  void navigate(const std::string& url) override;

 private:
  WebKitView(GtkWidget* view, WebKitUserContentManager* content, WebViewOptions options, Guard guard,
             std::function<void()> on_page_closed);

  void start(const std::string& initial_url);
  static void on_script_message(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer self);
  static GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction*, gpointer);
  static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                   gpointer);
  static void on_close(WebKitWebView*, gpointer self);
  static void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self);
  void flush_scripts();

  GtkWidget* m_view;                    // a reference of our own, so url() stays readable after a page's close
  WebKitUserContentManager* m_content;  // ours too: the view drops its own when destroyed
  bool m_alive = true;
  std::function<void(PostedMessage)> m_on_posted_message;
  std::function<void()> m_on_navigation;
  Guard m_guard;
  std::function<void()> m_on_page_closed;
  std::vector<std::string> m_pending_scripts;  // in call order, run together when the loop is next idle
  guint m_flush_source = 0;
};

}  // namespace harbor::platform::gtk
