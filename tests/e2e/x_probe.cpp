#include "x_probe.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <cstring>
#include <memory>
#include <vector>

namespace tessary::e2e {
namespace {

int g_last_error = 0;
int record_error(Display*, XErrorEvent* e) {
  g_last_error = e->error_code;
  return 0;
}

struct DisplayCloser {
  void operator()(Display* d) const { XCloseDisplay(d); }
};
using DisplayPtr = std::unique_ptr<Display, DisplayCloser>;

DisplayPtr open_display() {
  XSetErrorHandler(record_error);
  return DisplayPtr(XOpenDisplay(nullptr));
}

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
  if (data) XFree(data);
  return out;
}

bool viewable(Display* d, Window w) {
  XWindowAttributes a;
  return XGetWindowAttributes(d, w, &a) && a.map_state == IsViewable;
}

bool has_embedded_child(Display* d, Window w, int depth) {
  Window root, parent, *children = nullptr;
  unsigned int n = 0;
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

}  // namespace

std::optional<bool> shortcut_taken_by_other() {
  DisplayPtr d = open_display();
  if (!d) return std::nullopt;
  Window root = DefaultRootWindow(d.get());
  KeyCode v = XKeysymToKeycode(d.get(), XK_v);
  g_last_error = 0;
  XGrabKey(d.get(), v, ControlMask | ShiftMask, root, False, GrabModeAsync, GrabModeAsync);
  XSync(d.get(), False);
  bool refused = g_last_error == BadAccess;
  if (!refused) XUngrabKey(d.get(), v, ControlMask | ShiftMask, root);
  XSync(d.get(), False);
  return refused;
}

int visible_top_levels(pid_t pid) {
  DisplayPtr d = open_display();
  if (!d) return 0;
  int count = 0;
  for (unsigned long w : window_list_property(d.get(), DefaultRootWindow(d.get()), "_NET_CLIENT_LIST", XA_WINDOW)) {
    auto pids = window_list_property(d.get(), w, "_NET_WM_PID", XA_CARDINAL);
    if (!pids.empty() && static_cast<pid_t>(pids[0]) == pid && viewable(d.get(), w)) ++count;
  }
  return count;
}

namespace {

// The tray host's panel, under the root or inside the frame the window
// manager put around it.
bool panel_with_icon(Display* d, Window w, int depth) {
  Window root, parent, *children = nullptr;
  unsigned int n = 0;
  if (!XQueryTree(d, w, &root, &parent, &children, &n)) return false;
  bool found = false;
  for (unsigned int i = 0; i < n && !found; ++i) {
    XClassHint hint{};
    bool panel = false;
    if (XGetClassHint(d, children[i], &hint)) {
      panel = hint.res_name && hint.res_class && std::strcmp(hint.res_name, "panel") == 0 &&
              std::strcmp(hint.res_class, "trayer") == 0;
      if (hint.res_name) XFree(hint.res_name);
      if (hint.res_class) XFree(hint.res_class);
    }
    if (panel) {
      found = has_embedded_child(d, children[i], 0);
    } else if (depth < 3) {
      found = panel_with_icon(d, children[i], depth + 1);
    }
  }
  if (children) XFree(children);
  return found;
}

}  // namespace

bool tray_has_icon() {
  DisplayPtr d = open_display();
  if (!d) return false;
  return panel_with_icon(d.get(), DefaultRootWindow(d.get()), 0);
}

}  // namespace tessary::e2e
