// A backend without a window system, for tests: posted tasks run in order on the thread
// that called run(); windows are records that can be closed by hand.
#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <mutex>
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
};

class TestWindow final : public NativeWindow {
 public:
  TestWindow(TestBackend& backend, std::size_t index, std::string title, WindowCallbacks callbacks)
      : m_backend(backend), m_index(index), m_title(std::move(title)), m_callbacks(std::move(callbacks)) {}
  ~TestWindow() override;

  void show() override { visible = true; }
  void hide() override { visible = false; }
  void focus() override { focused = true; }
  void unminimize() override { minimized = false; }
  void destroy() override;
  WebView* webview() override { return nullptr; }
  std::string title() const override { return m_title; }

  bool visible = false;
  bool focused = false;
  bool minimized = false;

 private:
  friend class TestBackend;
  TestBackend& m_backend;
  std::size_t m_index;
  std::string m_title;
  WindowCallbacks m_callbacks;
  bool m_destroyed = false;
};

}  // namespace harbor::platform
