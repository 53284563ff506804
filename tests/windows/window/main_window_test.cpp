// The frameless main window and its ResizeBorders child, on a real Win32 window under Wine.
#include <windows.h>
#include <commctrl.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "harbor/platform/win32/dpi.h"
#include "harbor/platform/win32/main_window.h"
#include "harbor/platform/win32/resize_borders.h"
#include "harbor/platform/win32/webview_host.h"
#include "window_support.h"

namespace harbor::platform::win32 {
namespace {

// The application's window record as far as the window is concerned.
WindowSettings main_record() {
  WindowSettings w;
  w.label = "main";
  w.title = "Quorvane";
  w.width = 1280.0;
  w.height = 800.0;
  w.min_width = 800.0;
  w.min_height = 600.0;
  w.center = true;
  w.decorations = false;
  w.visible = false;  // shown by each test when it needs to be
  return w;
}


LPARAM screen_point(int x, int y) { return MAKELPARAM(static_cast<WORD>(x), static_cast<WORD>(y)); }

int hit(HWND hwnd, int screen_x, int screen_y) {
  return static_cast<int>(SendMessageW(hwnd, WM_NCHITTEST, 0, screen_point(screen_x, screen_y)));
}

RECT window_rect(HWND hwnd) {
  RECT r{};
  GetWindowRect(hwnd, &r);
  return r;
}

// The client rectangle in screen coordinates.
RECT client_on_screen(HWND hwnd) {
  RECT r{};
  GetClientRect(hwnd, &r);
  MapWindowPoints(hwnd, nullptr, reinterpret_cast<POINT*>(&r), 2);
  return r;
}

class MainWindowTest : public testing::Test {
 protected:
  static void SetUpTestSuite() { declare_dpi_awareness(); }
};

TEST_F(MainWindowTest, DpiAwarenessIsDeclaredOncePerMonitor) {
  const DpiAwareness first = declare_dpi_awareness();
  EXPECT_NE(first, DpiAwareness::None);
  EXPECT_EQ(declare_dpi_awareness(), first);
  // The outcome: the process is per-monitor aware. (Wine 8 starts every process that way,
  // refuses the v2 context and then any change, so there the chain ends at the system call.)
  EXPECT_EQ(GetAwarenessFromDpiAwarenessContext(GetThreadDpiAwarenessContext()), DPI_AWARENESS_PER_MONITOR_AWARE);
}

// Fake system calls that record what was asked and fail or succeed as told.
struct FakeDpiCalls {
  static inline std::vector<std::string> asked;
  static inline bool v2_ok, v1_ok, shcore_ok, system_ok;
  static BOOL WINAPI set_context(HANDLE context) {
    const bool v2 = context == reinterpret_cast<HANDLE>(static_cast<LONG_PTR>(-4));
    asked.push_back(v2 ? "v2" : context == reinterpret_cast<HANDLE>(static_cast<LONG_PTR>(-3)) ? "v1" : "other");
    return v2 ? v2_ok : v1_ok;
  }
  static HRESULT WINAPI set_awareness(int value) {
    asked.push_back(value == 2 ? "shcore-per-monitor" : "shcore-other");
    return shcore_ok ? S_OK : E_ACCESSDENIED;
  }
  static BOOL WINAPI set_aware() {
    asked.push_back("system");
    return system_ok;
  }
};

TEST_F(MainWindowTest, DpiAwarenessFallsBackInOrder) {
  struct Case {
    bool v2, v1, shcore, system;
    DpiAwareness expected;
    std::vector<std::string> asked;
  };
  const std::vector<Case> cases = {
      {true, true, true, true, DpiAwareness::PerMonitorV2, {"v2"}},
      {false, true, true, true, DpiAwareness::PerMonitor, {"v2", "v1"}},
      {false, false, true, true, DpiAwareness::PerMonitorShcore, {"v2", "v1", "shcore-per-monitor"}},
      {false, false, false, true, DpiAwareness::System, {"v2", "v1", "shcore-per-monitor", "system"}},
      {false, false, false, false, DpiAwareness::None, {"v2", "v1", "shcore-per-monitor", "system"}},
  };
  const DpiAwarenessCalls calls{&FakeDpiCalls::set_context, &FakeDpiCalls::set_awareness, &FakeDpiCalls::set_aware};
  for (const Case& c : cases) {
    FakeDpiCalls::asked.clear();
    FakeDpiCalls::v2_ok = c.v2;
    FakeDpiCalls::v1_ok = c.v1;
    FakeDpiCalls::shcore_ok = c.shcore;
    FakeDpiCalls::system_ok = c.system;
    EXPECT_EQ(apply_dpi_awareness(calls), c.expected);
    EXPECT_EQ(FakeDpiCalls::asked, c.asked);
  }
  // A system without the newer calls goes straight to the ones it has.
  FakeDpiCalls::asked.clear();
  FakeDpiCalls::system_ok = true;
  EXPECT_EQ(apply_dpi_awareness(DpiAwarenessCalls{nullptr, nullptr, &FakeDpiCalls::set_aware}), DpiAwareness::System);
  EXPECT_EQ(FakeDpiCalls::asked, std::vector<std::string>{"system"});
}

TEST_F(MainWindowTest, SizeAtThePrimaryScaleCentredInTheWorkArea) {
  auto window = make_window(main_record());
  ASSERT_TRUE(window);
  MONITORINFO info{};
  info.cbSize = sizeof info;
  GetMonitorInfoW(MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY), &info);
  const UINT dpi = dpi_for_monitor(primary_monitor());
  const LONG width = MulDiv(1280, static_cast<int>(dpi), 96);
  const LONG height = MulDiv(800, static_cast<int>(dpi), 96);
  const RECT work = info.rcWork;
  const RECT r = window_rect(window->hwnd());
  EXPECT_EQ(r.right - r.left, width);
  EXPECT_EQ(r.bottom - r.top, height);
  EXPECT_EQ(r.left, work.left + (work.right - work.left - width) / 2);
  EXPECT_EQ(r.top, work.top + (work.bottom - work.top - height) / 2);
  EXPECT_EQ(window->title(), "Quorvane");

  wchar_t name[64] = {};
  GetClassNameW(window->hwnd(), name, 64);
  EXPECT_STREQ(name, L"harbor-window");
}

TEST_F(MainWindowTest, DefaultIconIsTheSmallIconOnly) {
  IconImage icon;
  icon.width = 16;
  icon.height = 16;
  icon.rgba.assign(16 * 16 * 4, 0xFF);
  auto window = MainWindow::create(main_record(), icon, {}, [](const std::function<void()>& f) { f(); });
  ASSERT_TRUE(window.ok());
  (*window)->show();
  (*window)->focus();
  EXPECT_NE(SendMessageW((*window)->hwnd(), WM_GETICON, ICON_SMALL, 0), 0);
  EXPECT_EQ(SendMessageW((*window)->hwnd(), WM_GETICON, ICON_BIG, 0), 0);
}

TEST_F(MainWindowTest, StylesFollowTheRecord) {
  struct Case {
    bool minimizable, maximizable, resizable;
  };
  for (const Case c : {Case{true, true, true}, Case{false, true, false}, Case{true, false, true}, Case{false, false, false}}) {
    WindowSettings record = main_record();
    record.minimizable = c.minimizable;
    record.maximizable = c.maximizable;
    record.resizable = c.resizable;
    auto window = make_window(record);
    ASSERT_TRUE(window);
    const auto style = static_cast<DWORD>(GetWindowLongPtrW(window->hwnd(), GWL_STYLE));
    EXPECT_EQ(style & (WS_CAPTION | WS_SYSMENU | WS_CLIPSIBLINGS), DWORD{WS_CAPTION | WS_SYSMENU | WS_CLIPSIBLINGS});
    EXPECT_EQ((style & WS_MINIMIZEBOX) != 0, c.minimizable);
    EXPECT_EQ((style & WS_MAXIMIZEBOX) != 0, c.maximizable);
    EXPECT_EQ((style & WS_SIZEBOX) != 0, c.resizable);
    EXPECT_EQ(style & WS_VISIBLE, 0U);
  }
  WindowSettings visible = main_record();
  visible.visible = true;
  EXPECT_NE(main_window_style(visible) & WS_VISIBLE, 0U);
}

TEST_F(MainWindowTest, ClientAreaInsetByTheShadowFrameAndTopBandHitTest) {
  auto window = make_window(main_record());
  ASSERT_TRUE(window);
  HWND hwnd = window->hwnd();
  const UINT dpi = dpi_for_window(hwnd);
  const int frame = system_metric_for_dpi(SM_CXFRAME, dpi) + system_metric_for_dpi(SM_CXPADDEDBORDER, dpi);
  const int top = frameless_top_inset(windows_build_number(), dpi);
  const RECT outer = window_rect(hwnd);
  const RECT client = client_on_screen(hwnd);
  EXPECT_EQ(client.left, outer.left + frame);
  EXPECT_EQ(client.right, outer.right - frame);
  EXPECT_EQ(client.bottom, outer.bottom - frame);
  EXPECT_EQ(client.top, outer.top + top);

  const int band = system_metric_for_dpi(SM_CYFRAME, dpi);
  const int mid_x = (client.left + client.right) / 2;
  EXPECT_EQ(hit(hwnd, mid_x, client.top), HTTOP);
  EXPECT_EQ(hit(hwnd, mid_x, client.top + band), HTTOP);  // y = H is still the band
  EXPECT_EQ(hit(hwnd, client.left, client.top + 1), HTTOP);
  EXPECT_EQ(hit(hwnd, mid_x, client.top + band + 1), HTCLIENT);
  EXPECT_EQ(hit(hwnd, mid_x, (client.top + client.bottom) / 2), HTCLIENT);
}

TEST_F(MainWindowTest, WithoutShadowTheClientIsTheWholeWindowWithFourEdges) {
  WindowSettings record = main_record();
  record.shadow = false;
  auto window = make_window(record);
  ASSERT_TRUE(window);
  HWND hwnd = window->hwnd();
  const RECT outer = window_rect(hwnd);
  const RECT client = client_on_screen(hwnd);
  EXPECT_EQ(client.left, outer.left);
  EXPECT_EQ(client.top, outer.top);
  EXPECT_EQ(client.right, outer.right);
  EXPECT_EQ(client.bottom, outer.bottom);
  const int mid_x = (outer.left + outer.right) / 2;
  const int mid_y = (outer.top + outer.bottom) / 2;
  EXPECT_EQ(hit(hwnd, outer.left, mid_y), HTLEFT);
  EXPECT_EQ(hit(hwnd, outer.right - 1, mid_y), HTRIGHT);
  EXPECT_EQ(hit(hwnd, mid_x, outer.bottom - 1), HTBOTTOM);
  EXPECT_EQ(hit(hwnd, outer.left, outer.top), HTTOPLEFT);
  EXPECT_EQ(hit(hwnd, outer.right - 1, outer.bottom - 1), HTBOTTOMRIGHT);
  EXPECT_EQ(hit(hwnd, mid_x, mid_y), HTCLIENT);
}

TEST_F(MainWindowTest, MinimumSizeAtTheWindowsDpi) {
  auto window = make_window(main_record());
  ASSERT_TRUE(window);
  MINMAXINFO info{};
  SendMessageW(window->hwnd(), WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&info));
  const UINT dpi = dpi_for_window(window->hwnd());
  EXPECT_EQ(info.ptMinTrackSize.x, MulDiv(800, static_cast<int>(dpi), 96));
  EXPECT_EQ(info.ptMinTrackSize.y, MulDiv(600, static_cast<int>(dpi), 96));
  // The system keeps the window from going smaller.
  SetWindowPos(window->hwnd(), nullptr, 0, 0, 300, 200, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  const RECT r = window_rect(window->hwnd());
  EXPECT_GE(r.right - r.left, info.ptMinTrackSize.x);
  EXPECT_GE(r.bottom - r.top, info.ptMinTrackSize.y);
}

TEST_F(MainWindowTest, MaximisedClientIsTheWorkArea) {
  WindowSettings record = main_record();
  auto window = make_window(record);
  ASSERT_TRUE(window);
  ShowWindow(window->hwnd(), SW_MAXIMIZE);
  pump();
  ASSERT_TRUE(IsZoomed(window->hwnd()));
  MONITORINFO info{};
  info.cbSize = sizeof info;
  GetMonitorInfoW(MonitorFromWindow(window->hwnd(), MONITOR_DEFAULTTONEAREST), &info);
  const RECT client = client_on_screen(window->hwnd());
  EXPECT_EQ(client.left, info.rcWork.left);
  EXPECT_EQ(client.top, info.rcWork.top);
  EXPECT_EQ(client.right, info.rcWork.right);
  EXPECT_EQ(client.bottom, info.rcWork.bottom);
}

// Records the parent's WM_NCLBUTTONDOWN instead of entering the system's sizing loop.
LRESULT CALLBACK record_presses(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, UINT_PTR, DWORD_PTR ref) {
  if (msg == WM_NCLBUTTONDOWN) {
    reinterpret_cast<std::vector<std::pair<WPARAM, LPARAM>>*>(ref)->push_back({wp, lp});
    return 0;
  }
  return DefSubclassProc(hwnd, msg, wp, lp);
}

class ResizeBordersTest : public MainWindowTest {
 protected:
  void SetUp() override {
    window = make_window(main_record());
    ASSERT_TRUE(window);
    parent = window->hwnd();
    // The same order as the web view's creation: the host child, then the borders.
    auto host = create_webview_host(parent, true);
    ASSERT_TRUE(host.ok()) << host.error().message;
    window->set_content(*host);
    attach_resize_borders(parent, true);
    child = find_resize_borders(parent);
    ASSERT_NE(child, nullptr);
    band = resize_band_at_dpi(dpi_for_window(child));
  }

  bool in_region(int x, int y) {
    HRGN region = CreateRectRgn(0, 0, 0, 0);
    const int kind = GetWindowRgn(child, region);
    const bool inside = kind != ERROR && PtInRegion(region, x, y);
    DeleteObject(region);
    return inside;
  }

  std::unique_ptr<MainWindow> window;
  HWND parent = nullptr;
  HWND child = nullptr;
  Size band;
};

TEST_F(ResizeBordersTest, ChildCoversTheClientAboveTheWebViewHost) {
  wchar_t name[64] = {};
  GetClassNameW(child, name, 64);
  EXPECT_STREQ(name, L"harbor-resize-borders");
  GetWindowTextW(child, name, 64);
  EXPECT_STREQ(name, L"harbor-resize-borders");
  const auto style = static_cast<DWORD>(GetWindowLongPtrW(child, GWL_STYLE));
  EXPECT_EQ(style & (WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS), DWORD{WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS});
  const RECT client = client_on_screen(parent);
  const RECT r = window_rect(child);
  EXPECT_EQ(r.left, client.left);
  EXPECT_EQ(r.top, client.top);
  EXPECT_EQ(r.right, client.right);
  EXPECT_EQ(r.bottom, client.bottom);
  // Top of the sibling order, the web-view host right below it.
  EXPECT_EQ(GetWindow(parent, GW_CHILD), child);
  HWND host = GetWindow(child, GW_HWNDNEXT);
  GetClassNameW(host, name, 64);
  EXPECT_STREQ(name, L"harbor-webview-host");
  EXPECT_EQ(static_cast<DWORD>(GetWindowLongPtrW(host, GWL_STYLE)) & (WS_CHILD | WS_CLIPCHILDREN | WS_VISIBLE),
            DWORD{WS_CHILD | WS_CLIPCHILDREN | WS_VISIBLE});
  // At most one per parent.
  attach_resize_borders(parent, false);
  EXPECT_EQ(FindWindowExW(parent, child, kResizeBordersClass, kResizeBordersClass), nullptr);
}

TEST_F(ResizeBordersTest, TopOnlyRegionAndHitTest) {
  RECT client{};
  GetClientRect(parent, &client);
  const int w = client.right;
  const int h = client.bottom;
  EXPECT_TRUE(in_region(w / 2, 0));
  EXPECT_TRUE(in_region(w / 2, band.height - 1));
  EXPECT_TRUE(in_region(0, 0));
  EXPECT_FALSE(in_region(w / 2, band.height));
  EXPECT_FALSE(in_region(0, h / 2));
  EXPECT_FALSE(in_region(w / 2, h - 1));

  const RECT r = window_rect(child);
  EXPECT_EQ(hit(child, (r.left + r.right) / 2, r.top), HTTOP);
  EXPECT_EQ(hit(child, r.left, r.top), HTTOP);
  EXPECT_EQ(hit(child, r.right - 1, r.top + band.height - 1), HTTOP);
  EXPECT_EQ(hit(child, (r.left + r.right) / 2, r.top + band.height), HTTRANSPARENT);
  EXPECT_EQ(hit(child, r.left, (r.top + r.bottom) / 2), HTTRANSPARENT);
  EXPECT_EQ(hit(child, r.right - 1, r.bottom - 1), HTTRANSPARENT);
}

TEST_F(ResizeBordersTest, FourEdgesRegionAndHitTable) {
  set_resize_borders_top_only(parent, false);
  RECT client{};
  GetClientRect(parent, &client);
  const int w = client.right;
  const int h = client.bottom;
  EXPECT_TRUE(in_region(0, h / 2));
  EXPECT_TRUE(in_region(w - 1, h / 2));
  EXPECT_TRUE(in_region(w / 2, h - 1));
  EXPECT_TRUE(in_region(w / 2, 0));
  EXPECT_FALSE(in_region(band.width, h / 2));
  EXPECT_FALSE(in_region(w / 2, h / 2));

  const RECT r = window_rect(child);
  const int mx = (r.left + r.right) / 2;
  const int my = (r.top + r.bottom) / 2;
  struct Case {
    int x, y, code;
  };
  for (const Case c : {Case{r.left, my, HTLEFT}, Case{r.right - 1, my, HTRIGHT}, Case{mx, r.top, HTTOP},
                       Case{r.left, r.top, HTTOPLEFT}, Case{r.right - 1, r.top, HTTOPRIGHT}, Case{mx, r.bottom - 1, HTBOTTOM},
                       Case{r.left, r.bottom - 1, HTBOTTOMLEFT}, Case{r.right - 1, r.bottom - 1, HTBOTTOMRIGHT},
                       Case{mx, my, HTTRANSPARENT}, Case{r.left + band.width, my, HTTRANSPARENT}}) {
    EXPECT_EQ(hit(child, c.x, c.y), c.code) << "at " << c.x - r.left << ", " << c.y - r.top;
  }
  // The flag is kept by the subclass too: a new size keeps four edges.
  SetWindowPos(parent, nullptr, 0, 0, 1000, 700, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  GetClientRect(parent, &client);
  EXPECT_TRUE(in_region(0, client.bottom / 2));
  EXPECT_TRUE(in_region(client.right - 1, client.bottom / 2));
  EXPECT_EQ(window_rect(child).right - window_rect(child).left, client.right);
}

TEST_F(ResizeBordersTest, NarrowChildIsTransparentWhereTheBandsOverlap) {
  set_resize_borders_top_only(parent, false);
  // A child narrower than two bands: every x is in the left band, the middle also in the right.
  const int narrow = band.width + band.width / 2;
  SetWindowPos(child, nullptr, 0, 0, narrow, 300, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  const RECT r = window_rect(child);
  ASSERT_EQ(r.right - r.left, narrow);
  EXPECT_EQ(hit(child, r.left, r.top + 150), HTLEFT);
  EXPECT_EQ(hit(child, r.left + band.width - 1, r.top + 150), HTTRANSPARENT);
  EXPECT_EQ(hit(child, r.right - 1, r.top + 150), HTRIGHT);
}

TEST_F(ResizeBordersTest, NoBordersWhileMaximised) {
  ShowWindow(parent, SW_MAXIMIZE);
  pump();
  ASSERT_TRUE(IsZoomed(parent));
  RECT r = window_rect(child);
  EXPECT_EQ(r.right - r.left, 0);
  EXPECT_EQ(r.bottom - r.top, 0);
  ShowWindow(parent, SW_RESTORE);
  pump();
  RECT client{};
  GetClientRect(parent, &client);
  r = window_rect(child);
  EXPECT_EQ(r.right - r.left, client.right);
  EXPECT_EQ(r.bottom - r.top, client.bottom);
}

TEST_F(ResizeBordersTest, PressOnAnEdgeIsPostedToTheParent) {
  set_resize_borders_top_only(parent, false);
  std::vector<std::pair<WPARAM, LPARAM>> presses;
  ASSERT_TRUE(SetWindowSubclass(parent, &record_presses, 7, reinterpret_cast<DWORD_PTR>(&presses)));
  const RECT r = window_rect(child);
  const int my = (r.top + r.bottom) / 2;
  EXPECT_EQ(SendMessageW(child, WM_NCLBUTTONDOWN, HTLEFT, screen_point(r.left + 1, my)), 0);
  EXPECT_EQ(SendMessageW(child, WM_NCLBUTTONDOWN, HTBOTTOMRIGHT, screen_point(r.right - 1, r.bottom - 1)), 0);
  // Not an edge: nothing is posted.
  SendMessageW(child, WM_NCLBUTTONDOWN, HTCLIENT, screen_point((r.left + r.right) / 2, my));
  pump();
  RemoveWindowSubclass(parent, &record_presses, 7);
  ASSERT_EQ(presses.size(), 2U);
  EXPECT_EQ(presses[0].first, WPARAM{HTLEFT});
  EXPECT_EQ(presses[0].second, static_cast<LPARAM>(pack_point(Point{r.left + 1, my})));
  EXPECT_EQ(presses[1].first, WPARAM{HTBOTTOMRIGHT});
}

TEST_F(ResizeBordersTest, ChildAnswersTransparentWithoutThickFrame) {
  SetWindowLongPtrW(parent, GWL_STYLE, GetWindowLongPtrW(parent, GWL_STYLE) & ~static_cast<LONG_PTR>(WS_THICKFRAME));
  const RECT r = window_rect(child);
  // Default processing: the point is inside the child's region, so it is its client.
  EXPECT_EQ(hit(child, (r.left + r.right) / 2, r.top), HTCLIENT);
}

TEST_F(ResizeBordersTest, DetachDestroysTheChild) {
  detach_resize_borders(parent);
  EXPECT_EQ(find_resize_borders(parent), nullptr);
  // Size changes after the detach touch nothing that is gone.
  SetWindowPos(parent, nullptr, 0, 0, 1100, 700, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  attach_resize_borders(parent, true);
  EXPECT_NE(find_resize_borders(parent), nullptr);
}

TEST_F(MainWindowTest, DragIsStartedOnceUntilTheMoveLoopEnds) {
  auto window = make_window(main_record());
  ASSERT_TRUE(window);
  HWND hwnd = window->hwnd();
  SetCursorPos(321, 234);
  POINT cursor{};
  GetCursorPos(&cursor);
  auto take_posted = [&](UINT message) {
    std::vector<MSG> found;
    MSG msg;
    while (PeekMessageW(&msg, hwnd, message, message, PM_REMOVE)) found.push_back(msg);
    return found;
  };
  // With the button up, a late request starts nothing.
  window->start_window_drag(HTCAPTION);
  EXPECT_TRUE(take_posted(WM_NCLBUTTONDOWN).empty());
  INPUT press{};
  press.type = INPUT_MOUSE;
  press.mi.dwFlags = MOUSEEVENTF_LEFTDOWN;
  ASSERT_EQ(SendInput(1, &press, sizeof press), 1U);
  pump();
  window->start_window_drag(HTCAPTION);
  window->start_window_drag(HTCAPTION);  // still running: no effect
  auto presses = take_posted(WM_NCLBUTTONDOWN);
  ASSERT_EQ(presses.size(), 1U);
  EXPECT_EQ(presses[0].wParam, WPARAM{HTCAPTION});
  EXPECT_EQ(presses[0].lParam, static_cast<LPARAM>(pack_point(Point{cursor.x, cursor.y})));

  // The system's move loop ends: the release it consumed is posted, and the mark is cleared.
  SendMessageW(hwnd, WM_EXITSIZEMOVE, 0, 0);
  EXPECT_EQ(take_posted(WM_LBUTTONUP).size(), 1U);
  window->start_window_drag(HTBOTTOMRIGHT);
  presses = take_posted(WM_NCLBUTTONDOWN);
  ASSERT_EQ(presses.size(), 1U);
  EXPECT_EQ(presses[0].wParam, WPARAM{HTBOTTOMRIGHT});
  // A move loop the drag did not start posts no release.
  SendMessageW(hwnd, WM_EXITSIZEMOVE, 0, 0);
  take_posted(WM_LBUTTONUP);
  SendMessageW(hwnd, WM_EXITSIZEMOVE, 0, 0);
  EXPECT_TRUE(take_posted(WM_LBUTTONUP).empty());
  INPUT release = press;
  release.mi.dwFlags = MOUSEEVENTF_LEFTUP;
  SendInput(1, &release, sizeof release);
  pump();
}

// The window commands' answers from the system's own calls.
TEST_F(MainWindowTest, WindowOperationsAnswerWhatTheSystemHolds) {
  auto window = make_window(main_record());
  ASSERT_TRUE(window);
  HWND hwnd = window->hwnd();
  ShowWindow(hwnd, SW_SHOWNORMAL);
  pump();
  const RECT outer = window_rect(hwnd), inner = client_on_screen(hwnd);
  const auto rect_of = [](const RECT& r) {
    return PhysicalRect{{r.left, r.top}, {static_cast<std::uint32_t>(r.right - r.left), static_cast<std::uint32_t>(r.bottom - r.top)}};
  };
  EXPECT_EQ(window->area(WindowArea::Outer).value(), rect_of(outer));
  EXPECT_EQ(window->area(WindowArea::Inner).value(), rect_of(inner));
  EXPECT_EQ(window->scale_factor().value(), dpi_for_window(hwnd) / 96.0);

  const auto monitors = window->monitors().value();
  EXPECT_EQ(monitors.size(), static_cast<std::size_t>(GetSystemMetrics(SM_CMONITORS)));
  const auto primary = primary_of(monitors);
  ASSERT_TRUE(primary);
  MONITORINFO info{};
  info.cbSize = sizeof info;
  GetMonitorInfoW(MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTONULL), &info);
  EXPECT_EQ(primary->bounds, rect_of(info.rcMonitor));
  EXPECT_EQ(primary->work_area, rect_of(info.rcWork));
  EXPECT_TRUE(primary->name && !primary->name->empty());
  EXPECT_EQ(window->current_monitor().value(), primary);

  SetCursorPos(123, 45);
  POINT cursor{};
  GetCursorPos(&cursor);
  EXPECT_EQ(window->cursor_position()->x, cursor.x);
  EXPECT_EQ(window->cursor_position()->y, cursor.y);

  struct Expected {
    WindowFlag flag;
    bool value;
  };
  for (const Expected& e : {Expected{WindowFlag::Decorated, false}, Expected{WindowFlag::Resizable, true},
                            Expected{WindowFlag::Maximizable, true}, Expected{WindowFlag::Minimizable, true},
                            Expected{WindowFlag::Closable, true}, Expected{WindowFlag::Visible, true},
                            Expected{WindowFlag::Enabled, true}, Expected{WindowFlag::Maximized, false},
                            Expected{WindowFlag::Minimized, false}, Expected{WindowFlag::AlwaysOnTop, false}})
    EXPECT_EQ(window->flag(e.flag).value(), e.value) << static_cast<int>(e.flag);

  // Maximised: the client area is the work area, and hit-testing has no top band left.
  window->maximize();
  pump();
  EXPECT_TRUE(window->flag(WindowFlag::Maximized).value());
  EXPECT_EQ(window->area(WindowArea::Inner).value(), rect_of(info.rcWork));
  EXPECT_EQ(window->webview_area().value(), (PhysicalRect{{0, 0}, rect_of(info.rcWork).size}));
  window->unmaximize();
  pump();
  EXPECT_FALSE(window->flag(WindowFlag::Maximized).value());
  EXPECT_EQ(window->area(WindowArea::Outer).value(), rect_of(outer));
  window->minimize();
  pump();
  EXPECT_TRUE(window->flag(WindowFlag::Minimized).value());
}

// A window larger than the work area opens inside it, cut to it but not below its minimum.
TEST_F(MainWindowTest, FirstPlacementFitsTheWorkArea) {
  WindowSettings record = main_record();
  record.width = 5000;
  record.height = 4000;
  const MainWindowPlacement placement = main_window_placement(record);
  MONITORINFO info{};
  info.cbSize = sizeof info;
  GetMonitorInfoW(MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY), &info);
  EXPECT_EQ(placement.bounds, (Rect{info.rcWork.left, info.rcWork.top, info.rcWork.right, info.rcWork.bottom}));
}

}  // namespace
}  // namespace harbor::platform::win32
