// A backend without a window system, for tests: posted tasks run in order on the thread
// that called run(); windows are records that can be closed by hand.
#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "harbor/platform/backend.h"

namespace harbor::platform {

class TestWindow;

class TestBackend final : public Backend {
 public:
  struct CreatedWindow {
    WindowSettings settings;
    std::optional<IconImage> icon;
    WebViewOptions webview;
  };

  /// Windows created so far. Shared, so a test can read it after the application (and
  /// with it this backend) is gone.
  using Journal = std::vector<CreatedWindow>;
  const Journal& created() const { return *m_created; }
  std::shared_ptr<const Journal> journal() const { return m_created; }
  /// The live test window with that title, or nullptr.
  TestWindow* live_window(std::size_t index) const;
  /// When set, window creation fails with this text.
  void fail_window_creation(std::string text) { m_window_failure = std::move(text); }
  /// Asks window `index` to close, as a user would.
  void request_close(std::size_t index);

  /// Stands in for this machine's single-instance objects: always a first instance,
  /// whose receiver a test reaches through deliver_hand_over.
  std::unique_ptr<SingleInstanceClaim> claim_single_instance(const SingleInstanceNames& names) override;
  /// The names of the last claim.
  const std::optional<SingleInstanceNames>& claimed_names() const { return m_claimed; }
  /// Hands a message to the receiver, as a second start would; nothing when none listens.
  std::optional<std::intptr_t> deliver_hand_over(const HandOverMessage& message);

 protected:
  int run_impl(std::function<void()> on_ready) override;
  void post_impl(std::function<void()> task) override;
  void quit_impl(int code) override;
  Result<std::unique_ptr<NativeWindow>> create_window_impl(const WindowSettings& settings,
                                                           const std::optional<IconImage>& icon,
                                                           WindowCallbacks callbacks, WebViewOptions webview) override;

 private:
  friend class TestWindow;
  std::mutex m_lock;
  std::deque<std::function<void()>> m_tasks;
  bool m_quit = false;
  int m_code = 0;
  std::shared_ptr<Journal> m_created = std::make_shared<Journal>();
  std::vector<TestWindow*> m_live;
  std::optional<std::string> m_window_failure;
  std::optional<SingleInstanceNames> m_claimed;
  std::shared_ptr<HandOverReceiver> m_receiver;
};

/// A web view without an engine: records the scripts it is asked to evaluate and lets a
/// test act as the page (scheme requests, posted messages).
class TestWebView final : public WebView {
 public:
  explicit TestWebView(WebViewOptions options) : m_options(std::move(options)), m_url(m_options.initial_url) {}

  void evaluate_script(const std::string& script) override {
    std::lock_guard lock(m_lock);
    m_scripts.push_back(script);
  }
  /// Records the script and reports `checked_outcome` at once.
  void evaluate_script_checked(const std::string& script, ScriptOutcome done) override {
    evaluate_script(script);
    done(checked_outcome);
  }
  std::string url() const override { return m_url; }
  /// Commits to the new page at once.
  void navigate(const std::string& url) override {
    m_url = url;
    if (m_options.on_navigation) m_options.on_navigation();
  }
  /// What evaluate_script_checked reports (no text: the script ran).
  std::optional<std::string> checked_outcome;

  const WebViewOptions& options() const { return m_options; }
  /// Scripts evaluated so far, oldest first.
  std::vector<std::string> scripts() const {
    std::lock_guard lock(m_lock);
    return m_scripts;
  }
  void clear_scripts() {
    std::lock_guard lock(m_lock);
    m_scripts.clear();
  }
  /// Sends a request to one of the registered schemes, as the page's fetch would. The
  /// responder may be called later, from any thread.
  bool scheme_request(const std::string& scheme, SchemeRequest request, SchemeResponder respond) const;
  /// Posts a text from the current page (or from `source_url`).
  void post_message(std::string body, std::optional<std::string> source_url = std::nullopt) const;

 private:
  WebViewOptions m_options;
  std::string m_url;
  mutable std::mutex m_lock;
  std::vector<std::string> m_scripts;
};

class TestWindow final : public NativeWindow {
 public:
  TestWindow(TestBackend& backend, std::size_t index, std::string title, WindowCallbacks callbacks,
             WebViewOptions webview = {})
      : m_backend(backend),
        m_index(index),
        m_title(std::move(title)),
        m_callbacks(std::move(callbacks)),
        m_webview(std::move(webview)) {}
  ~TestWindow() override;

  void show() override { visible = true; }
  void hide() override { visible = false; }
  void focus() override { focused = true; }
  void unminimize() override { minimized = false; }
  void destroy() override;
  WebView* webview() override { return &m_webview; }
  TestWebView& test_webview() { return m_webview; }
  std::string title() const override { return m_title; }

  Result<PhysicalRect> area(WindowArea which) const override { return which == WindowArea::Inner ? inner : outer; }
  Result<double> scale_factor() const override { return scale; }
  Result<bool> flag(WindowFlag which) const override;
  std::string theme() const override { return dark ? "dark" : "light"; }
  Result<std::vector<MonitorRecord>> monitors() const override { return monitor_list; }
  Result<std::optional<MonitorRecord>> current_monitor() const override;
  Result<CursorPosition> cursor_position() const override { return cursor; }
  Result<PhysicalRect> webview_area() const override { return PhysicalRect{{0, 0}, inner.size}; }
  void minimize() override { minimized = true; }
  void maximize() override { maximized = true; }
  void unmaximize() override { maximized = false; }
  void request_close() override;
  void start_window_drag(int hit_code) override { drags.push_back(hit_code); }
  Result<void> set_menu(const std::optional<std::vector<MenuNode>>& bar, MenuActivated on_activate) override {
    menu_bar = bar;
    m_on_menu = std::move(on_activate);
    return {};
  }
  Result<void> popup_menu(const std::vector<MenuNode>& items, std::optional<MenuPosition> at,
                          MenuActivated on_activate) override {
    popups.push_back({items, at});
    m_on_popup = std::move(on_activate);
    return {};
  }
  void run_menu_action(MenuAction action) override { menu_actions.push_back(action); }
  void show_about(const AboutFacts& facts) override { about_shown.push_back(facts); }
  /// Plays a click on an item of the menu bar, or of the last pop-up.
  void activate_menu_item(std::uint32_t token, bool in_popup = false) {
    if (auto& handler = in_popup ? m_on_popup : m_on_menu) handler(token);
  }

  struct Popup {
    std::vector<MenuNode> items;
    std::optional<MenuPosition> at;
  };
  std::optional<std::vector<MenuNode>> menu_bar;
  std::vector<Popup> popups;
  std::vector<MenuAction> menu_actions;
  std::vector<AboutFacts> about_shown;

  bool visible = false;
  bool focused = false;
  bool minimized = false;
  bool maximized = false;
  bool resizable = true;
  bool maximizable = true;
  bool dark = false;
  double scale = 1.0;
  PhysicalRect inner{{100, 50}, {1280, 800}};
  PhysicalRect outer{{100, 50}, {1280, 800}};
  std::vector<MonitorRecord> monitor_list;
  CursorPosition cursor;
  std::vector<int> drags;  // hit codes of the drags asked for

 private:
  friend class TestBackend;
  TestBackend& m_backend;
  std::size_t m_index;
  std::string m_title;
  WindowCallbacks m_callbacks;
  TestWebView m_webview;
  bool m_destroyed = false;
  MenuActivated m_on_menu, m_on_popup;
};

}  // namespace harbor::platform
