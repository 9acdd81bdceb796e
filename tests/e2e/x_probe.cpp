/*
 * Reads from the X server what a user would see on the desktop, for end-to-end tests. It reports
 * which managed top-level windows are viewable, with their title, pid and position, and which one
 * is active. It also reports screen pixels, whether a pop-up menu holds the keyboard, whether the
 * tray shows an icon, and whether ctrl+shift+v is already grabbed. Each public function opens its
 * own connection through open_display and closes it on return through DisplayPtr. The helpers in
 * the anonymous namespace read list properties, titles and class hints, and walk the window tree
 * depth-first. X errors are not fatal: record_error stores the last error code in g_last_error.
 */
#include "x_probe.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <cstring>
#include <memory>

namespace tessary::e2e {
namespace {

// Last error code seen by record_error on any connection; the handler never clears it, so callers
// that test it reset it first.
int g_last_error = 0;
// Installed in place of Xlib's default handler, which ends the process. A window can vanish
// between XQueryTree and a later request, so errors are only recorded; Xlib ignores the return
// value.
int record_error(Display*, XErrorEvent* e) {
  g_last_error = e->error_code;
  return 0;
}

// Deleter that lets DisplayPtr close the connection on every return path.
struct DisplayCloser {
  void operator()(Display* d) const { XCloseDisplay(d); }
};
using DisplayPtr = std::unique_ptr<Display, DisplayCloser>;

// The handler is set before the connection opens, so every probe connection uses it.
// XOpenDisplay(nullptr) reads the DISPLAY environment variable; with no server the pointer is null
// and every caller returns its empty result.
DisplayPtr open_display() {
  XSetErrorHandler(record_error);
  return DisplayPtr(XOpenDisplay(nullptr));
}

// Reads a format-32 property as a list; Xlib hands 32-bit items to the client as longs, hence the
// unsigned long cast. The length 65536 counts 32-bit units. A missing property, a failed call or
// another format all give an empty vector.
std::vector<unsigned long> window_list_property(Display* d, Window w, const char* name, Atom type) {
  std::vector<unsigned long> out;
  Atom actual;
  int format;
  unsigned long count, after;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(d, w, XInternAtom(d, name, False), 0, 65536, False, type, &actual, &format, &count, &after,
                         &data) == Success &&
      data && format == 32) {
    auto* items = reinterpret_cast<unsigned long*>(data);
    out.assign(items, items + count);
  }
  // Freed whether or not the format matched, since the server may still return data of another
  // format.
  if (data) XFree(data);
  return out;
}

// Prefers the UTF-8 _NET_WM_NAME, reading up to 4096 32-bit units (16384 bytes), and falls back to
// WM_NAME through XFetchName. Gives an empty string when the window has neither.
std::string title_of(Display* d, Window w) {
  Atom actual;
  int format;
  unsigned long count, after;
  unsigned char* data = nullptr;
  std::string title;
  if (XGetWindowProperty(d, w, XInternAtom(d, "_NET_WM_NAME", False), 0, 4096, False,
                         XInternAtom(d, "UTF8_STRING", False), &actual, &format, &count, &after, &data) == Success &&
      data && format == 8) {
    // For format 8, count is the byte count, so the copy uses exactly that length rather than
    // looking for a NUL.
    title.assign(reinterpret_cast<char*>(data), count);
  } else {
    char* name = nullptr;
    if (XFetchName(d, w, &name) && name) {
      title = name;
      XFree(name);
    }
  }
  if (data) XFree(data);
  return title;
}

// True when some viewable window larger than 4x4 lies below w. A child that does not qualify is
// searched in turn while depth < 4, so a call with depth 0 checks windows down to five levels
// below w. The search stops at the first hit.
bool has_embedded_child(Display* d, Window w, int depth) {
  Window root, parent, *children = nullptr;
  unsigned int n = 0;
  // A window that vanished or cannot be queried counts as having no icon.
  if (!XQueryTree(d, w, &root, &parent, &children, &n)) return false;
  bool found = false;
  for (unsigned int i = 0; i < n && !found; ++i) {
    XWindowAttributes a;
    // trayer keeps 1x1 helper windows of its own; an icon is larger.
    if (XGetWindowAttributes(d, children[i], &a) && a.map_state == IsViewable && a.width > 4 && a.height > 4) {
      found = true;
    } else if (depth < 4) {
      found = has_embedded_child(d, children[i], depth + 1);
    }
  }
  if (children) XFree(children);
  return found;
}

// True only when WM_CLASS has both strings and both match exactly, case included; for example
// ("Panel", "trayer") does not match "panel". Both strings are freed whatever the result.
bool has_class(Display* d, Window w, const char* name, const char* cls) {
  XClassHint hint{};
  if (!XGetClassHint(d, w, &hint)) return false;
  bool match = hint.res_name && hint.res_class && std::strcmp(hint.res_name, name) == 0 &&
               std::strcmp(hint.res_class, cls) == 0;
  if (hint.res_name) XFree(hint.res_name);
  if (hint.res_class) XFree(hint.res_class);
  return match;
}

// Depth-first search below `w` for the first window that `match` accepts.
template <typename Match>
std::optional<Window> find_below(Display* d, Window w, int depth, const Match& match) {
  Window root, parent, *children = nullptr;
  unsigned int n = 0;
  // Depth counts down: with depth 0 only w's direct children are tested, and with depth 3 the
  // search goes four levels down. XQueryTree lists children bottom of the stack first, so at each
  // level the lowest matching window wins.
  if (!XQueryTree(d, w, &root, &parent, &children, &n)) return std::nullopt;
  std::optional<Window> found;
  for (unsigned int i = 0; i < n && !found; ++i) {
    if (match(children[i])) {
      found = children[i];
    } else if (depth > 0) {
      found = find_below(d, children[i], depth - 1, match);
    }
  }
  // The match callback runs before this point, so the children array stays valid for all of the
  // search.
  if (children) XFree(children);
  return found;
}

}  // namespace

// Another client's grab of the same key and modifiers makes the server refuse this one with
// BadAccess. The error arrives asynchronously, so XSync waits for it before g_last_error is read.
// Only the exact ControlMask|ShiftMask combination is tried.
std::optional<bool> shortcut_taken_by_other() {
  DisplayPtr d = open_display();
  if (!d) return std::nullopt;
  Window root = DefaultRootWindow(d.get());
  KeyCode v = XKeysymToKeycode(d.get(), XK_v);
  // Cleared so that an error left by an earlier probe is not taken for a refusal.
  g_last_error = 0;
  XGrabKey(d.get(), v, ControlMask | ShiftMask, root, False, GrabModeAsync, GrabModeAsync);
  XSync(d.get(), False);
  bool refused = g_last_error == BadAccess;
  // A successful grab is released at once so the probe never keeps the shortcut from the program
  // under test.
  if (!refused) XUngrabKey(d.get(), v, ControlMask | ShiftMask, root);
  XSync(d.get(), False);
  return refused;
}

// _NET_CLIENT_LIST_STACKING holds the window manager's managed clients, bottom first, so the
// result keeps that order. Windows that are unmapped or gone are dropped. A window without
// _NET_WM_PID keeps pid -1.
std::vector<Shown> shown_windows() {
  std::vector<Shown> out;
  DisplayPtr d = open_display();
  if (!d) return out;
  Window root = DefaultRootWindow(d.get());
  for (unsigned long w : window_list_property(d.get(), root, "_NET_CLIENT_LIST_STACKING", XA_WINDOW)) {
    XWindowAttributes a;
    // A failed attribute request, for example on a window closed since the list was read, only
    // records an error and the window is skipped.
    if (!XGetWindowAttributes(d.get(), w, &a) || a.map_state != IsViewable) continue;
    Shown s;
    s.id = w;
    auto pids = window_list_property(d.get(), w, "_NET_WM_PID", XA_CARDINAL);
    if (!pids.empty()) s.pid = static_cast<pid_t>(pids[0]);
    s.title = title_of(d.get(), w);
    Window child;
    // Translating (0, 0) gives the root position of the client area itself, even when the window
    // manager has put it inside a frame; width and height exclude that frame too.
    XTranslateCoordinates(d.get(), w, root, 0, 0, &s.x, &s.y, &child);
    s.width = a.width;
    s.height = a.height;
    out.push_back(std::move(s));
  }
  return out;
}

// The list runs bottom to top and later matches overwrite earlier ones, so the last match kept is
// the topmost; pid -1 accepts any pid.
std::optional<Shown> shown_window(const std::string& title, pid_t pid) {
  std::optional<Shown> top;
  for (auto& s : shown_windows()) {
    if (s.title == title && (pid == -1 || s.pid == pid)) top = s;
  }
  return top;
}

int visible_top_levels(pid_t pid) {
  int count = 0;
  // The comparison adds 1 for each match. Passing -1 counts windows that carry no _NET_WM_PID.
  for (const auto& s : shown_windows()) count += s.pid == pid;
  return count;
}

std::optional<unsigned long> active_window() {
  DisplayPtr d = open_display();
  if (!d) return std::nullopt;
  auto active = window_list_property(d.get(), DefaultRootWindow(d.get()), "_NET_ACTIVE_WINDOW", XA_WINDOW);
  // A missing property or a window id of 0 both mean no window is active.
  if (active.empty() || active[0] == 0) return std::nullopt;
  return active[0];
}

// EWMH asks for this client message on the root window with both substructure masks so that the
// window manager receives it. The request is only sent; nothing waits for the window manager to
// act.
void activate(unsigned long window) {
  DisplayPtr d = open_display();
  if (!d) return;
  XEvent e{};
  e.xclient.type = ClientMessage;
  e.xclient.window = window;
  e.xclient.message_type = XInternAtom(d.get(), "_NET_ACTIVE_WINDOW", False);
  e.xclient.format = 32;
  e.xclient.data.l[0] = 2;  // from a pager: the window manager obeys at once
  e.xclient.data.l[1] = CurrentTime;
  XSendEvent(d.get(), DefaultRootWindow(d.get()), False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
  XSync(d.get(), False);
}

std::pair<int, int> screen_size() {
  DisplayPtr d = open_display();
  // {0, 0} when no display can be opened.
  if (!d) return {0, 0};
  return {DisplayWidth(d.get(), DefaultScreen(d.get())), DisplayHeight(d.get(), DefaultScreen(d.get()))};
}

// Captures the root window, so whatever windows and the compositor draw on top is included. Pixels
// run row by row, left to right, so (col 1, row 2) of a width-3 rectangle is at index 2*3+1 = 7.
// The result is empty without a display, for a non-positive size, or when XGetImage fails.
std::vector<std::uint32_t> screen_pixels(int x, int y, int width, int height) {
  std::vector<std::uint32_t> out;
  DisplayPtr d = open_display();
  if (!d || width <= 0 || height <= 0) return out;
  XImage* image = XGetImage(d.get(), DefaultRootWindow(d.get()), x, y, static_cast<unsigned>(width),
                            static_cast<unsigned>(height), AllPlanes, ZPixmap);
  if (!image) return out;
  out.reserve(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
  for (int row = 0; row < height; ++row) {
    // Only the low 24 bits are kept, which gives the 0xRRGGBB values the header promises.
    for (int col = 0; col < width; ++col) out.push_back(XGetPixel(image, col, row) & 0xFFFFFFu);
  }
  XDestroyImage(image);
  return out;
}

// Two conditions must hold: a viewable pop-up menu window of pid is found, and a keyboard grab on
// root is refused with AlreadyGrabbed. Any other grab failure, such as GrabFrozen, gives false.
bool menu_open(pid_t pid) {
  DisplayPtr d = open_display();
  if (!d) return false;
  Display* dp = d.get();
  Window root = DefaultRootWindow(dp);
  const Atom menu_type = XInternAtom(dp, "_NET_WM_WINDOW_TYPE_POPUP_MENU", False);
  // Depth 0 searches only root's direct children.
  auto menu = find_below(dp, root, 0, [&](Window w) {
    XWindowAttributes a;
    if (!XGetWindowAttributes(dp, w, &a) || a.map_state != IsViewable) return false;
    auto types = window_list_property(dp, w, "_NET_WM_WINDOW_TYPE", XA_ATOM);
    auto pids = window_list_property(dp, w, "_NET_WM_PID", XA_CARDINAL);
    // Only the first entry of _NET_WM_WINDOW_TYPE and of _NET_WM_PID is compared.
    return !types.empty() && types[0] == menu_type && !pids.empty() && static_cast<pid_t>(pids[0]) == pid;
  });
  if (!menu) return false;
  // GTK takes the keyboard before it maps the menu, so this probe cannot
  // take it away from the menu.
  int answer = XGrabKeyboard(dp, root, False, GrabModeAsync, GrabModeAsync, CurrentTime);
  if (answer == GrabSuccess) XUngrabKeyboard(dp, CurrentTime);
  XSync(dp, False);
  return answer == AlreadyGrabbed;
}

// Looks for the first window down to four levels below root whose WM_CLASS is exactly ("panel",
// "trayer"), then for an icon-sized viewable window inside it.
bool tray_has_icon() {
  DisplayPtr d = open_display();
  if (!d) return false;
  // The tray host's panel, under the root or inside the frame the window
  // manager put around it.
  auto panel = find_below(d.get(), DefaultRootWindow(d.get()), 3,
                          [&](Window w) { return has_class(d.get(), w, "panel", "trayer"); });
  // Without a panel the answer is false, and has_embedded_child is not called.
  return panel && has_embedded_child(d.get(), *panel, 0);
}

std::optional<unsigned long> tray_icon(pid_t pid) {
  DisplayPtr d = open_display();
  if (!d) return std::nullopt;
  Display* dp = d.get();
  // Depth 8 reaches nine levels below root, deep enough for an icon inside the panel inside a
  // frame.
  auto icon = find_below(dp, DefaultRootWindow(dp), 8, [&](Window w) {
    XWindowAttributes a;
    // An XEmbed client of the program's class: the tray icon.
    if (!has_class(dp, w, "tessary", "Tessary") || !XGetWindowAttributes(dp, w, &a) || a.map_state != IsViewable ||
        window_list_property(dp, w, "_XEMBED_INFO", XInternAtom(dp, "_XEMBED_INFO", False)).empty())
      return false;
    auto pids = window_list_property(dp, w, "_NET_WM_PID", XA_CARDINAL);
    return !pids.empty() && static_cast<pid_t>(pids[0]) == pid;
  });
  if (!icon) return std::nullopt;
  // Gives the icon's window id; a match on class, visibility and _XEMBED_INFO with another pid is
  // not returned.
  return *icon;
}

}  // namespace tessary::e2e
