/*
 * Plays the backend for tests with a locked task queue and windows that are plain records. Running
 * drains the queue on the calling thread and returns once it is empty or a quit was asked for, so
 * it never waits for work. Each created window is noted in a shared journal, and its position
 * there is the index by which tests find it among the live ones. Windows take themselves off the
 * live list when destroyed.
 */
#include "harbor/platform/test_double/test_backend.h"

#include <algorithm>

namespace harbor::platform {

int TestBackend::run_impl(std::function<void()> on_ready) {
  {
    // Every run starts afresh: an earlier quit ended only its own run.
    std::lock_guard lock(m_lock);
    m_quit = false;
  }
  post_impl(std::move(on_ready));
  while (true) {
    std::function<void()> task;
    {
      std::lock_guard lock(m_lock);
      if (m_quit || m_tasks.empty()) break;
      // The task is moved out and the lock released before it runs, because a task may itself post
      // or quit, and both take this non-recursive lock.
      task = std::move(m_tasks.front());
      m_tasks.pop_front();
    }
    task();
  }
  return m_code;
}

void TestBackend::post_impl(std::function<void()> task) {
  std::lock_guard lock(m_lock);
  m_tasks.push_back(std::move(task));
}

void TestBackend::quit_impl(int code) {
  std::lock_guard lock(m_lock);
  // Takes effect before the next task starts; tasks still queued stay there for a later run.
  m_quit = true;
  m_code = code;
}

Result<std::unique_ptr<NativeWindow>> TestBackend::create_window_impl(const WindowSettings& settings,
                                                                      const std::optional<IconImage>& icon,
                                                                      WindowCallbacks callbacks, WebViewOptions webview) {
  if (m_window_failure) return make_error(*m_window_failure);
  // Records copies before callbacks and webview are moved into the window. The index is the
  // journal size less one, so the first window gets 0; a forced failure returns earlier and leaves
  // no record.
  m_created->push_back({settings, icon, webview});
  auto window = std::make_unique<TestWindow>(*this, m_created->size() - 1, settings.title, std::move(callbacks),
                                             std::move(webview));
  if (settings.visible) window->show();
  if (settings.focus) window->focus();
  m_live.push_back(window.get());
  return std::unique_ptr<NativeWindow>(std::move(window));
}

namespace {

class TestClaim final : public SingleInstanceClaim {
 public:
  explicit TestClaim(std::shared_ptr<HandOverReceiver> slot) : m_slot(std::move(slot)) {}
  // Empties the slot shared with the backend, so deliver_hand_over finds no receiver once the
  // claim is gone.
  ~TestClaim() override { *m_slot = nullptr; }
  bool already_running() const override { return false; }
  void listen(HandOverReceiver receive) override { *m_slot = std::move(receive); }
  bool find_running() override { return false; }
  void allow_foreground() override {}
  SendOutcome send(std::uint64_t, std::string_view, unsigned) override { return {}; }

 private:
  std::shared_ptr<HandOverReceiver> m_slot;
};

}  // namespace

std::unique_ptr<SingleInstanceClaim> TestBackend::claim_single_instance(const SingleInstanceNames& names) {
  m_claimed = names;
  // Each claim gets a new slot, so destroying an older claim cannot clear the receiver of a newer
  // one.
  m_receiver = std::make_shared<HandOverReceiver>();
  return std::make_unique<TestClaim>(m_receiver);
}

std::optional<std::intptr_t> TestBackend::deliver_hand_over(const HandOverMessage& message) {
  if (!m_receiver || !*m_receiver) return std::nullopt;
  return (*m_receiver)(message);
}

TestWindow* TestBackend::live_window(std::size_t index) const {
  // Compares the stored index, not the position in the list: after window 1 of 0, 1 and 2 closes,
  // index 2 still finds the same window.
  for (auto* w : m_live)
    if (w->m_index == index) return w;
  return nullptr;
}

void TestBackend::request_close(std::size_t index) {
  post([this, index] {
    // Looked up when the task runs, since the window may have gone since the request was posted.
    TestWindow* w = live_window(index);
    if (w) w->request_close();
  });
}

void TestWindow::destroy() {
  if (m_destroyed) return;
  // Set before the callback, so a nested destroy returns at once and on_destroyed runs at most
  // once.
  m_destroyed = true;
  std::erase(m_backend.m_live, this);
  if (m_callbacks.on_destroyed) m_callbacks.on_destroyed();
}

bool TestWebView::scheme_request(const std::string& scheme, SchemeRequest request, SchemeResponder respond) const {
  auto it = m_options.schemes.find(scheme);
  if (it == m_options.schemes.end()) return false;
  // Zero means no limit. With a limit of 10, a body of 10 bytes passes whole, while 11 bytes reach
  // the handler as an empty body with the flag set.
  if (m_options.max_request_body && request.body.size() > m_options.max_request_body) {
    request.body.clear();
    request.body_over_limit = true;
  }
  it->second(std::move(request), std::move(respond));
  return true;
}

void TestWebView::post_message(std::string body, std::optional<std::string> source_url) const {
  if (m_options.on_posted_message) m_options.on_posted_message({std::move(body), source_url.value_or(m_url)});
}

Result<bool> TestWindow::flag(WindowFlag which) const {
  switch (which) {
    case WindowFlag::Minimized: return minimized;
    case WindowFlag::Maximized: return maximized;
    case WindowFlag::Focused: return focused;
    case WindowFlag::Resizable: return resizable;
    case WindowFlag::Maximizable: return maximizable;
    case WindowFlag::Visible: return visible;
    case WindowFlag::Minimizable:
    case WindowFlag::Closable:
    case WindowFlag::Enabled: return true;
    default: return false;
  }
}

// The monitor holding the window's top-left corner.
Result<std::optional<MonitorRecord>> TestWindow::current_monitor() const {
  return monitor_holding(monitor_list, outer.position.x, outer.position.y);
}

void TestWindow::request_close() {
  // Without a callback the window closes directly; a callback that returns false keeps it open.
  if (!m_callbacks.on_close_requested || m_callbacks.on_close_requested()) destroy();
}

TestWindow::~TestWindow() {
  // Deleting a window that was never destroyed only drops the backend's raw pointer to it;
  // on_destroyed is not called.
  if (!m_destroyed) std::erase(m_backend.m_live, this);
}

}  // namespace harbor::platform
