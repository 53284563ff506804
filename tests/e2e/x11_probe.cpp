/*
 * Each probe call asks the X server afresh over the connection opened in the constructor and keeps
 * no window state between calls. Both window searches walk the list from top_levels and read names
 * through title_of, with X errors of this connection silenced while they run. The input and close
 * calls queue a request and flush it, without waiting for its effect. Apart from connecting,
 * closing and the connected() test, every method needs an open display, so callers check
 * connected() first.
 */
#include "x11_probe.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xrandr.h>

#include <cstring>
#include <vector>

namespace harbor::e2e {
namespace {

Display* dpy(void* d) { return static_cast<Display*>(d); }

// Windows come and go while the probe walks the tree (GTK's short-lived windows, a client
// that is ending): an error about a window that is gone is an answer, not a reason for
// Xlib's default handler to end the test process. Errors of other connections go on to
// the handler that was there.
class IgnoreErrorsOf {
 public:
  explicit IgnoreErrorsOf(Display* display) {
    // Errors arrive asynchronously. Waiting for the server here delivers those of earlier requests
    // to the old handler, before this one takes over.
    XSync(display, False);
    s_display = display;
    s_previous = XSetErrorHandler(&handle);
  }
  ~IgnoreErrorsOf() {
    // Collects the errors of the last trapped requests while handle is still installed; without it
    // they could reach the restored handler later.
    XSync(s_display, False);
    XSetErrorHandler(s_previous);
    s_display = nullptr;
  }
  IgnoreErrorsOf(const IgnoreErrorsOf&) = delete;
  IgnoreErrorsOf& operator=(const IgnoreErrorsOf&) = delete;

 private:
  static int handle(Display* display, XErrorEvent* error) {
    if (display == s_display || !s_previous) return 0;
    return s_previous(display, error);
  }
  // An Xlib error handler gets no context pointer, so the state is static and only one trap may
  // exist at a time.
  static inline Display* s_display = nullptr;
  static inline XErrorHandler s_previous = nullptr;
};

std::optional<std::string> text_property(Display* display, Window window, const char* name, Atom type) {
  Atom atom = XInternAtom(display, name, False);
  Atom actual = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  // The length counts 32-bit units, so at most 4096 bytes are read and a longer text is cut. An
  // absent property still reports Success but leaves data null, hence the second test.
  if (XGetWindowProperty(display, window, atom, 0, 1024, False, type, &actual, &format, &count, &after, &data) !=
          Success ||
      !data)
    return std::nullopt;
  std::string value(reinterpret_cast<char*>(data), count);
  XFree(data);
  return value;
}

std::optional<std::string> title_of(Display* display, Window window) {
  if (auto name = text_property(display, window, "_NET_WM_NAME", XInternAtom(display, "UTF8_STRING", False)))
    return name;
  return text_property(display, window, "WM_NAME", XA_STRING);
}

std::vector<Window> children_of(Display* display, Window window) {
  Window root = 0, parent = 0, *children = nullptr;
  unsigned int count = 0;
  std::vector<Window> out;
  // A window that has gone fails the query and simply yields no children.
  if (XQueryTree(display, window, &root, &parent, &children, &count) && children) {
    out.assign(children, children + count);
    XFree(children);
  }
  return out;
}

// The root's children and, under a reparenting window manager, the clients in its frames.
std::vector<Window> top_levels(Display* display) {
  std::vector<Window> out = children_of(display, DefaultRootWindow(display));
  // Fixed before the loop because the loop appends to the same vector. With three root children
  // holding one child each, the result has six entries and only the first three are expanded.
  const std::size_t frames = out.size();
  for (std::size_t i = 0; i < frames; ++i)
    for (Window child : children_of(display, out[i])) out.push_back(child);
  return out;
}

}  // namespace

X11Probe::X11Probe() : m_display(XOpenDisplay(nullptr)) {}
X11Probe::~X11Probe() {
  if (m_display) XCloseDisplay(dpy(m_display));
}

XScreenFacts X11Probe::screen() const {
  Display* d = dpy(m_display);
  return {DisplayWidth(d, DefaultScreen(d)), DisplayHeight(d, DefaultScreen(d))};
}

std::optional<XWindowFacts> X11Probe::find(const std::string& title) const {
  Display* d = dpy(m_display);
  IgnoreErrorsOf trap(d);
  for (Window w : top_levels(d)) {
    auto name = title_of(d, w);
    if (!name || *name != title) continue;
    XWindowFacts facts;
    facts.id = w;
    XWindowAttributes attributes;
    // The window can vanish after its title was read; the search then ends with no result.
    if (!XGetWindowAttributes(d, w, &attributes)) return std::nullopt;
    facts.width = attributes.width;
    facts.height = attributes.height;
    facts.viewable = attributes.map_state == IsViewable;
    Window child = 0;
    // The attributes give a position relative to the parent, which may be a window manager's
    // frame, so the window's own origin is translated to root coordinates.
    XTranslateCoordinates(d, w, DefaultRootWindow(d), 0, 0, &facts.x, &facts.y, &child);

    XSizeHints hints{};
    long supplied = 0;
    if (XGetWMNormalHints(d, w, &hints, &supplied) && (hints.flags & PMinSize)) {
      facts.min_width = hints.min_width;
      facts.min_height = hints.min_height;
    }

    // _MOTIF_WM_HINTS: flags, functions, decorations, input mode, status.
    Atom motif = XInternAtom(d, "_MOTIF_WM_HINTS", False);
    Atom actual = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(d, w, motif, 0, 5, False, AnyPropertyType, &actual, &format, &count, &after, &data) ==
            Success &&
        data) {
      // Xlib returns format-32 items as longs, even where a long has 64 bits.
      const auto* fields = reinterpret_cast<const unsigned long*>(data);
      constexpr unsigned long kDecorationsFlag = 1UL << 1;
      // Flags 2 with decorations 0 gives false; flags 1 leaves the field empty, since the hint
      // then says nothing about decorations.
      if (count >= 3 && (fields[0] & kDecorationsFlag)) facts.decorated = fields[2] != 0;
      XFree(data);
    }

    Window focus = 0;
    int revert = 0;
    XGetInputFocus(d, &focus, &revert);
    // GTK may focus a child of its top-level.
    for (Window f = focus; f && f != PointerRoot && f != DefaultRootWindow(d);) {
      if (f == w) {
        facts.focused = true;
        break;
      }
      Window root = 0, parent = 0, *children = nullptr;
      unsigned int n = 0;
      if (!XQueryTree(d, f, &root, &parent, &children, &n)) break;
      if (children) XFree(children);
      // Climbs one level; reaching the root without meeting w leaves focused false.
      f = parent;
    }
    return facts;
  }
  return std::nullopt;
}

int X11Probe::titled_windows() const {
  Display* d = dpy(m_display);
  IgnoreErrorsOf trap(d);
  int count = 0;
  for (Window w : top_levels(d)) {
    XWindowAttributes attributes;
    // An empty title counts too, since only the property's presence is tested. IsViewable also
    // requires every ancestor to be mapped.
    if (title_of(d, w) && XGetWindowAttributes(d, w, &attributes) && attributes.map_state == IsViewable) ++count;
  }
  return count;
}

std::pair<int, int> X11Probe::pointer() const {
  Display* d = dpy(m_display);
  Window root = 0, child = 0;
  int x = 0, y = 0, wx = 0, wy = 0;
  unsigned int mask = 0;
  XQueryPointer(d, DefaultRootWindow(d), &root, &child, &x, &y, &wx, &wy, &mask);
  return {x, y};
}

std::vector<XMonitorFacts> X11Probe::monitors() const {
  Display* d = dpy(m_display);
  int count = 0;
  std::vector<XMonitorFacts> out;
  // True asks for active monitors only. The array is one allocation, released by a single call.
  XRRMonitorInfo* info = XRRGetMonitors(d, DefaultRootWindow(d), True, &count);
  for (int i = 0; info && i < count; ++i) out.push_back({info[i].x, info[i].y, info[i].width, info[i].height});
  if (info) XRRFreeMonitors(info);
  return out;
}

void X11Probe::move_pointer(int x, int y) const {
  // Screen -1 means the screen the pointer is on; x and y are absolute there.
  XTestFakeMotionEvent(dpy(m_display), -1, x, y, CurrentTime);
  XFlush(dpy(m_display));
}

void X11Probe::press_left_button(bool down) const {
  // A click takes two calls, first with true and then with false.
  XTestFakeButtonEvent(dpy(m_display), 1, down ? True : False, CurrentTime);
  XFlush(dpy(m_display));
}

void X11Probe::request_close(unsigned long id) const {
  Display* d = dpy(m_display);
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = id;
  event.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(XInternAtom(d, "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  // With an empty event mask the server delivers the event to the client that created the window,
  // which decides itself whether to close.
  XSendEvent(d, id, False, NoEventMask, &event);
  XFlush(d);
}

}  // namespace harbor::e2e
