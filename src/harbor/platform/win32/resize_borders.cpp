#include "harbor/platform/win32/resize_borders.h"

#include <commctrl.h>
#include <windowsx.h>

#include "harbor/platform/win32/dpi.h"

namespace harbor::platform::win32 {
namespace {

// Where detach finds the subclass data again (comctl32 exports no GetWindowSubclass by name).
constexpr wchar_t kFollowProperty[] = L"harbor-resize-borders-follow";

// The child's extra data and the parent's subclass data: the top-only flag each keeps.
struct BordersData {
  bool top_only = false;
};
struct FollowData {
  HWND child = nullptr;
  bool top_only = false;
};

bool parent_has_thick_frame(HWND child) {
  HWND parent = GetParent(child);
  return parent && (GetWindowLongPtrW(parent, GWL_STYLE) & WS_THICKFRAME) != 0;
}

HitCode hit_code_at(HWND child, LPARAM screen_point, bool top_only) {
  RECT bounds{};
  GetWindowRect(child, &bounds);
  const Point point{GET_X_LPARAM(screen_point), GET_Y_LPARAM(screen_point)};
  return resize_borders_hit_test(Rect{bounds.left, bounds.top, bounds.right, bounds.bottom}, point,
                                 resize_band_at_dpi(dpi_for_window(child)), top_only);
}

LRESULT CALLBACK resize_borders_procedure(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  auto* data = reinterpret_cast<BordersData*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  switch (msg) {
    case WM_CREATE: {
      const auto* create = reinterpret_cast<CREATESTRUCTW*>(lp);
      auto* created = new BordersData{*static_cast<const bool*>(create->lpCreateParams)};
      SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(created));
      return 0;
    }
    case WM_NCDESTROY:
      SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
      delete data;
      break;
    case kSetResizeTopOnly:
      if (data) data->top_only = wp != 0;
      return 0;
    case WM_NCHITTEST:
      if (!data || !parent_has_thick_frame(hwnd)) break;
      return static_cast<LRESULT>(hit_code_at(hwnd, lp, data->top_only));
    case WM_NCLBUTTONDOWN: {
      if (!data || !parent_has_thick_frame(hwnd)) break;
      const HitCode code = hit_code_at(hwnd, lp, data->top_only);
      if (is_edge(code)) {
        // The parent runs the system's sizing loop for that edge.
        const Point point{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
        PostMessageW(GetParent(hwnd), WM_NCLBUTTONDOWN, static_cast<WPARAM>(code),
                     static_cast<LPARAM>(pack_point(point)));
      }
      return 0;
    }
    default:
      break;
  }
  return DefWindowProcW(hwnd, msg, wp, lp);
}

LRESULT CALLBACK follow_main_window_size(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, UINT_PTR id, DWORD_PTR ref) {
  auto* data = reinterpret_cast<FollowData*>(ref);
  switch (msg) {
    case WM_SIZE:
      if (IsWindow(data->child)) {
        if (IsZoomed(hwnd)) {
          // Maximised: no resize borders.
          SetWindowPos(data->child, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        } else {
          RECT client{};
          GetClientRect(hwnd, &client);
          SetWindowPos(data->child, nullptr, 0, 0, client.right, client.bottom, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
          shape_resize_borders(data->child, client.right, client.bottom, data->top_only);
        }
      }
      break;
    case kSetResizeTopOnly:
      data->top_only = wp != 0;
      break;
    case WM_NCDESTROY:
      RemovePropW(hwnd, kFollowProperty);
      RemoveWindowSubclass(hwnd, &follow_main_window_size, id);
      delete data;
      break;
    default:
      break;
  }
  return DefSubclassProc(hwnd, msg, wp, lp);
}

bool register_class() {
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = &resize_borders_procedure;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.lpszClassName = kResizeBordersClass;
  wc.hbrBackground = nullptr;  // never painted over the web view: the bands stay see-through
  return RegisterClassExW(&wc) || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

}  // namespace

Size resize_band_at_dpi(UINT dpi) {
  return Size{system_metric_for_dpi(SM_CXFRAME, dpi), system_metric_for_dpi(SM_CYFRAME, dpi)};
}

void shape_resize_borders(HWND child, int width, int height, bool top_only) {
  const BorderRegion region = resize_borders_region(Size{width, height}, resize_band_at_dpi(dpi_for_window(child)), top_only);
  HRGN outer = CreateRectRgn(region.outer.left, region.outer.top, region.outer.right, region.outer.bottom);
  HRGN inner = CreateRectRgn(region.inner.left, region.inner.top, region.inner.right, region.inner.bottom);
  if (outer && inner && CombineRgn(outer, outer, inner, RGN_DIFF) != ERROR) {
    // The system owns the region from here on.
    if (SetWindowRgn(child, outer, TRUE)) outer = nullptr;
  }
  if (outer) DeleteObject(outer);
  if (inner) DeleteObject(inner);
}

HWND find_resize_borders(HWND parent) { return FindWindowExW(parent, nullptr, kResizeBordersClass, kResizeBordersClass); }

void attach_resize_borders(HWND parent, bool top_only) {
  if (find_resize_borders(parent) || !register_class()) return;
  RECT client{};
  GetClientRect(parent, &client);
  bool flag = top_only;
  HWND child = CreateWindowExW(0, kResizeBordersClass, kResizeBordersClass, WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS, 0, 0,
                               client.right, client.bottom, parent, nullptr, GetModuleHandleW(nullptr), &flag);
  if (!child) return;  // the window then cannot be resized at these edges, and works otherwise
  shape_resize_borders(child, client.right, client.bottom, top_only);
  SetWindowPos(child, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  auto* follow = new FollowData{child, top_only};
  if (!SetWindowSubclass(parent, &follow_main_window_size, kResizeBordersSubclassId, reinterpret_cast<DWORD_PTR>(follow))) {
    delete follow;
    return;
  }
  SetPropW(parent, kFollowProperty, follow);
}

void detach_resize_borders(HWND parent) {
  if (auto* follow = static_cast<FollowData*>(RemovePropW(parent, kFollowProperty))) {
    RemoveWindowSubclass(parent, &follow_main_window_size, kResizeBordersSubclassId);
    delete follow;
  }
  if (HWND child = find_resize_borders(parent)) DestroyWindow(child);
}

void set_resize_borders_top_only(HWND parent, bool top_only) {
  HWND child = find_resize_borders(parent);
  if (!child) return;
  RECT client{};
  GetClientRect(parent, &client);
  shape_resize_borders(child, client.right, client.bottom, top_only);
  SendMessageW(parent, kSetResizeTopOnly, top_only ? 1 : 0, 0);
  SendMessageW(child, kSetResizeTopOnly, top_only ? 1 : 0, 0);
}

}  // namespace harbor::platform::win32
