#include "platform/linux/x11_windows.h"

#include <unistd.h>

#include <algorithm>
#include <thread>

#include "base/text.h"
#include "platform/linux/desktop_connection.h"
#include "platform/linux/text_codec.h"
#include "platform/linux/x11_errors.h"

namespace tessary::x11 {
namespace {

// Set between attach_thread_input(..., true) and (..., false) on a thread.
thread_local bool t_attached = false;

Window as_window(platform::WindowHandle h) { return static_cast<Window>(h); }

}  // namespace

X11Windows::X11Windows(std::shared_ptr<DesktopConnection> connection, std::chrono::milliseconds activation_wait)
    : connection_(std::move(connection)), activation_wait_(activation_wait) {}

std::optional<platform::WindowHandle> X11Windows::managed_active_locked() {
  DesktopConnection& c = *connection_;
  auto active = c.cardinals(c.root(), "_NET_ACTIVE_WINDOW", XA_WINDOW);
  if (!active) return std::nullopt;
  return active->empty() ? platform::WindowHandle{0} : platform::WindowHandle{active->front()};
}

platform::WindowHandle X11Windows::active_locked() {
  if (auto active = managed_active_locked()) return *active;
  return focused_top_level_locked();
}

platform::WindowHandle X11Windows::focused_top_level_locked() {
  DesktopConnection& c = *connection_;
  Display* d = c.display();
  ErrorTrap trap(d);
  Window focus = None;
  int revert = 0;
  XGetInputFocus(d, &focus, &revert);
  if (focus == None || focus == PointerRoot || focus == c.root()) return None;
  Window w = focus;
  while (true) {
    Window root = None, parent = None;
    Window* children = nullptr;
    unsigned int n = 0;
    if (!XQueryTree(d, w, &root, &parent, &children, &n)) return None;
    if (children) XFree(children);
    if (parent == root || parent == None) break;
    w = parent;
  }
  return trap.caught() ? None : w;
}

void X11Windows::take_notices_locked() {
  if (!listening_) return;
  DesktopConnection& c = *connection_;
  Display* d = c.display();
  const Atom active = c.atom("_NET_ACTIVE_WINDOW");
  const Atom supported = c.atom("_NET_SUPPORTED");
  const Atom pid = c.atom("_NET_WM_PID");
  while (XEventsQueued(d, QueuedAfterReading) > 0) {
    XEvent event;
    XNextEvent(d, &event);
    if (event.type != PropertyNotify) continue;
    if (event.xproperty.window == c.root() && (event.xproperty.atom == active || event.xproperty.atom == supported)) {
      set_front_locked(std::nullopt);
      unmanaged_ = false;
    } else if (front_ && event.xproperty.window == as_window(front_->window)) {
      // Programs name a window before they settle its class (LibreOffice
      // gives its generic one first): what was read of it is read again.
      if (event.xproperty.atom == XA_WM_CLASS) front_->class_name.reset();
      if (event.xproperty.atom == pid) front_->owner.reset();
    }
  }
}

void X11Windows::set_front_locked(std::optional<Front> front) {
  Display* d = connection_->display();
  ErrorTrap trap(d);
  if (front_ && front_->window != 0) XSelectInput(d, as_window(front_->window), NoEventMask);
  front_ = std::move(front);
  // Changes of its class and owner are noticed from now on, before either is read.
  if (front_ && front_->window != 0) XSelectInput(d, as_window(front_->window), PropertyChangeMask);
  // A window already gone fails here, not in the next read's trap.
  (void)trap.failed();
}

X11Windows::Front* X11Windows::front_of_locked(platform::WindowHandle window) {
  return front_ && front_->window == window ? &*front_ : nullptr;
}

platform::WindowHandle X11Windows::foreground_window() {
  auto lock = connection_->lock();
  take_notices_locked();
  if (front_) return front_->window;
  if (!listening_) {
    // Selected before the read below, so no change after it goes unnoticed.
    XSelectInput(connection_->display(), connection_->root(), PropertyChangeMask);
    listening_ = true;
  }
  if (!unmanaged_) {
    if (auto active = managed_active_locked()) {
      set_front_locked(Front{*active, std::nullopt, std::nullopt});
      return *active;
    }
    // A window manager that has activated nothing since it started announces
    // the property but has not set it yet: nothing is in front until it does.
    if (connection_->wm_supports("_NET_ACTIVE_WINDOW")) {
      set_front_locked(Front{0, std::nullopt, std::nullopt});
      return 0;
    }
    // Until a window manager publishes the property, which is noticed too.
    unmanaged_ = true;
  }
  // Focus changes without a window manager send no notice: ask each time.
  return focused_top_level_locked();
}

std::u16string X11Windows::read_class_locked(platform::WindowHandle window) {
  DesktopConnection& c = *connection_;
  if (auto types = c.cardinals(as_window(window), "_NET_WM_WINDOW_TYPE", XA_ATOM)) {
    auto dock = static_cast<std::uint32_t>(c.atom("_NET_WM_WINDOW_TYPE_DOCK"));
    if (std::find(types->begin(), types->end(), dock) != types->end()) return u"Shell_TrayWnd";
  }
  ErrorTrap trap(c.display());
  XClassHint hint{nullptr, nullptr};
  XStatus ok = XGetClassHint(c.display(), as_window(window), &hint);
  std::u16string out;
  if (ok && hint.res_class) {
    std::string_view cls(hint.res_class);
    out = utf8_to_utf16(latin1_to_utf8({reinterpret_cast<const std::uint8_t*>(cls.data()), cls.size()}));
  }
  if (hint.res_name) XFree(hint.res_name);
  if (hint.res_class) XFree(hint.res_class);
  return out;
}

std::u16string X11Windows::class_name(platform::WindowHandle window) {
  if (window == 0) return {};
  auto lock = connection_->lock();
  take_notices_locked();
  // A window that went away while still named active fails the same way on
  // every read; its failure is kept as well.
  Front* front = front_of_locked(window);
  if (front && front->class_name) return *front->class_name;
  std::u16string read = read_class_locked(window);
  if (front) front->class_name = read;
  return read;
}

std::u16string X11Windows::window_text(platform::WindowHandle window) {
  if (window == 0) return {};
  auto lock = connection_->lock();
  DesktopConnection& c = *connection_;
  auto title = c.text(as_window(window), "_NET_WM_NAME");
  if (!title) title = c.text(as_window(window), "WM_NAME");
  return title ? utf8_to_utf16(*title) : std::u16string();
}

platform::WindowOwner X11Windows::read_owner_locked(platform::WindowHandle window) {
  auto pid = connection_->cardinals(as_window(window), "_NET_WM_PID", XA_CARDINAL);
  if (!pid || pid->empty()) return {};
  return platform::WindowOwner{pid->front(), pid->front()};
}

platform::WindowOwner X11Windows::window_owner(platform::WindowHandle window) {
  if (window == 0) return {};
  auto lock = connection_->lock();
  take_notices_locked();
  Front* front = front_of_locked(window);
  if (front && front->owner) return *front->owner;
  platform::WindowOwner read = read_owner_locked(window);
  if (front) front->owner = read;
  return read;
}

bool X11Windows::has_state_locked(platform::WindowHandle handle, const char* state) {
  Window window = as_window(handle);
  DesktopConnection& c = *connection_;
  auto states = c.cardinals(window, "_NET_WM_STATE", XA_ATOM);
  if (!states) return false;
  auto wanted = static_cast<std::uint32_t>(c.atom(state));
  return std::find(states->begin(), states->end(), wanted) != states->end();
}

bool X11Windows::is_visible(platform::WindowHandle window) {
  if (window == 0) return false;
  auto lock = connection_->lock();
  Display* d = connection_->display();
  ErrorTrap trap(d);
  XWindowAttributes attributes;
  if (!XGetWindowAttributes(d, as_window(window), &attributes) || trap.caught()) return false;
  return attributes.map_state == IsViewable;
}

bool X11Windows::is_iconic(platform::WindowHandle window) {
  if (window == 0) return false;
  auto lock = connection_->lock();
  return is_iconic_locked(window);
}

bool X11Windows::is_iconic_locked(platform::WindowHandle window) {
  if (has_state_locked(as_window(window), "_NET_WM_STATE_HIDDEN")) return true;
  auto wm_state = connection_->cardinals(as_window(window), "WM_STATE", connection_->atom("WM_STATE"));
  return wm_state && !wm_state->empty() && wm_state->front() == IconicState;
}

bool X11Windows::restore(platform::WindowHandle window) {
  if (window == 0) return false;
  auto lock = connection_->lock();
  Display* d = connection_->display();
  ErrorTrap trap(d);
  // Mapping an iconic top-level asks the window manager to bring it back.
  XMapRaised(d, as_window(window));
  return !trap.failed();
}

bool X11Windows::focus_directly_locked(platform::WindowHandle handle) {
  Window window = as_window(handle);
  Display* d = connection_->display();
  ErrorTrap trap(d);
  XRaiseWindow(d, window);
  XSetInputFocus(d, window, RevertToParent, CurrentTime);
  if (trap.failed()) return false;
  Window focus = None;
  int revert = 0;
  XGetInputFocus(d, &focus, &revert);
  return focus == window;
}

bool X11Windows::set_foreground(platform::WindowHandle handle) {
  if (handle == 0) return false;
  Window window = as_window(handle);
  auto lock = connection_->lock();
  DesktopConnection& c = *connection_;
  Display* d = c.display();
  {
    // The window manager may still name a window that is already gone as the
    // active one, which would read as a successful activation below.
    ErrorTrap trap(d);
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(d, window, &attributes) || trap.caught()) return false;
  }
  if (!c.wm_supports("_NET_ACTIVE_WINDOW")) return focus_directly_locked(window);
  if (t_attached) focus_directly_locked(window);

  XEvent ev{};
  ev.xclient.type = ClientMessage;
  ev.xclient.window = window;
  ev.xclient.message_type = c.atom("_NET_ACTIVE_WINDOW");
  ev.xclient.format = 32;
  ev.xclient.data.l[0] = 2;  // a pager-like tool asks, as for a user action
  ev.xclient.data.l[1] = CurrentTime;
  ev.xclient.data.l[2] = static_cast<long>(active_locked());
  {
    ErrorTrap trap(d);
    XSendEvent(d, c.root(), False, SubstructureRedirectMask | SubstructureNotifyMask, &ev);
    if (trap.failed()) return false;
  }
  // The window manager answers by updating the root property. A window just
  // minimised can still be named there until the window manager gets round
  // to moving the focus away, after which it brings it back: named while
  // still minimised is no answer yet. The connection is shared (the watcher
  // asks what is in front through it), so it is let go between looks.
  auto deadline = std::chrono::steady_clock::now() + activation_wait_;
  while (true) {
    if (active_locked() == window && !is_iconic_locked(window)) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    lock.unlock();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    lock.lock();
  }
}

std::uint32_t X11Windows::current_thread_id() { return static_cast<std::uint32_t>(getpid()); }

std::uint32_t X11Windows::current_process_id() { return static_cast<std::uint32_t>(getpid()); }

bool X11Windows::attach_thread_input(std::uint32_t, std::uint32_t, bool attach) {
  t_attached = attach;
  return true;
}

}  // namespace tessary::x11
