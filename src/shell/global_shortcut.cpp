/*
 * Gives the program system-wide key shortcuts under X11. Public calls go through `on_ui`, which
 * runs them on the UI thread at once or posts them there and waits up to two seconds. Registering
 * parses the text, refuses a combination already held, finds the key's keycode, installs one event
 * filter on the root window the first time, and grabs the key four times to cover the lock keys.
 * The filter passes each key event to `handle_key`, which uses `down_` and `released_` to tie a
 * release to the last press and to swallow key repeats. `pass_through` lets go of every grab
 * around a caller's function and then grabs them all again.
 */
#include "shell/global_shortcut.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <gdk/gdkx.h>
#undef Status  // Xlib's macro; ours is tessary::Status
#include <gtk/gtk.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <optional>

#include "shell/main_thread.h"

namespace tessary::shell {
namespace {

// Only these four modifiers count when a key event is compared with a grab; Caps Lock, Num Lock
// and the other state bits are masked off first.
constexpr unsigned kModifierMask = ControlMask | ShiftMask | Mod1Mask | Mod4Mask;

Display* xdisplay() {
  GdkDisplay* d = gdk_display_get_default();
  return d && GDK_IS_X11_DISPLAY(d) ? GDK_DISPLAY_XDISPLAY(d) : nullptr;
}

// The modifier bit Num Lock sets on this server (usually Mod2).
unsigned num_lock_mask(Display* d) {
  unsigned mask = 0;
  XModifierKeymap* map = XGetModifierMapping(d);
  KeyCode num = XKeysymToKeycode(d, XK_Num_Lock);
  if (map && num) {
    // Scans the eight modifier rows, each `max_keypermod` keycodes wide. If Num Lock's keycode is
    // found in a row, that row's bit is used; for example, row 4 gives 1 << 4, which is Mod2Mask.
    for (int m = 0; m < 8; ++m)
      for (int k = 0; k < map->max_keypermod; ++k)
        if (map->modifiermap[m * map->max_keypermod + k] == num) mask = 1u << m;
  }
  if (map) XFreeModifiermap(map);
  // Falls back to Mod2 when the mapping cannot be read or Num Lock is bound to no modifier.
  return mask ? mask : Mod2Mask;
}

// Maps the accelerator's own modifier flags to X bits; for example, kCtrl | kShift becomes
// ControlMask | ShiftMask.
unsigned x_mask(std::uint8_t modifiers) {
  unsigned m = 0;
  if (modifiers & kCtrl) m |= ControlMask;
  if (modifiers & kAlt) m |= Mod1Mask;
  if (modifiers & kShift) m |= ShiftMask;
  if (modifiers & kSuper) m |= Mod4Mask;
  return m;
}

// Returning GDK_FILTER_REMOVE keeps a matched key event away from GDK's own handling; every other
// event passes on unchanged.
GdkFilterReturn filter(GdkXEvent* xevent, GdkEvent*, gpointer data) {
  auto* ev = static_cast<XEvent*>(xevent);
  if (ev->type != KeyPress && ev->type != KeyRelease) return GDK_FILTER_CONTINUE;
  auto* self = static_cast<GlobalShortcuts*>(data);
  return self->handle_key(ev->xkey.keycode, ev->xkey.state, ev->type == KeyPress, ev->xkey.time)
             ? GDK_FILTER_REMOVE
             : GDK_FILTER_CONTINUE;
}

// The result goes into a shared optional, so a task that runs after the two-second wait has ended
// still writes to memory that is alive; the caller gets an error in that case.
template <typename F>
Status on_ui(F fn) {
  if (on_main_thread()) return fn();
  auto out = std::make_shared<std::optional<Status>>();
  if (!run_on_main_thread_and_wait([out, fn] { out->emplace(fn()); }, std::chrono::seconds(2)))
    return error("the UI thread did not answer");
  return **out;
}

}  // namespace

GlobalShortcuts::GlobalShortcuts(Handler handler) : handler_(std::move(handler)) {}

GlobalShortcuts::~GlobalShortcuts() {
  (void)unregister_all();
  if (filter_installed_) gdk_window_remove_filter(gdk_get_default_root_window(), filter, this);
}

Status GlobalShortcuts::register_shortcut(const std::string& accelerator) {
  return on_ui([this, accelerator] { return register_now(accelerator); });
}

// The duplicate check compares parsed accelerators, not text, so two spellings of the same
// combination count as one.
Status GlobalShortcuts::register_now(const std::string& text) {
  auto parsed = parse_accelerator(text);
  if (!parsed.ok()) return error(parsed.error());
  for (const auto& g : grabs_)
    if (g.accelerator == *parsed) return error("shortcut " + text + " is already registered");
  Display* d = xdisplay();
  if (!d) return error("global shortcuts need an X display");
  Grab grab{text, *parsed, XKeysymToKeycode(d, parsed->keysym), x_mask(parsed->modifiers)};
  if (grab.keycode == 0) return error("shortcut " + text + ": the key is not on this keyboard");
  // The filter goes in before the first grab, so no key event from that grab can arrive before the
  // filter can see it.
  if (!filter_installed_) {
    gdk_window_add_filter(gdk_get_default_root_window(), filter, this);
    filter_installed_ = true;
  }
  // Some of the four variants may have been grabbed before one failed, so all four are let go
  // again.
  if (!this->grab(grab)) {
    ungrab(grab);
    return error("shortcut " + text + " is held by another program");
  }
  grabs_.push_back(grab);
  return {};
}

// X matches the modifier state exactly, so a grab without the lock bits would not fire while Caps
// Lock or Num Lock is on; hence four grabs. XGrabKey reports a failure later, and popping the trap
// syncs with the server and returns any error that came in.
bool GlobalShortcuts::grab(const Grab& grab) {
  Display* d = xdisplay();
  if (!d) return false;
  GdkDisplay* gd = gdk_display_get_default();
  ::Window root = gdk_x11_get_default_root_xwindow();
  unsigned num = num_lock_mask(d);
  gdk_x11_display_error_trap_push(gd);
  for (unsigned lock : {0u, static_cast<unsigned>(LockMask), num, LockMask | num})
    XGrabKey(d, grab.keycode, grab.mask | lock, root, False, GrabModeAsync, GrabModeAsync);
  return gdk_x11_display_error_trap_pop(gd) == 0;
}

void GlobalShortcuts::pass_through(const std::function<void()>& fn) {
  run_on_main_thread_and_wait(
      [this] {
        for (const auto& g : grabs_) ungrab(g);
        // Syncing makes the server handle the ungrabs before `fn` sends requests on another
        // connection.
        if (Display* d = xdisplay()) XSync(d, False);
        // A release while let go goes elsewhere: the next press is a new one.
        down_.reset();
        released_.reset();
      },
      std::chrono::seconds(2));
  fn();
  // Posted after the let-go, so taken back after it even when it came late.
  run_on_main_thread_and_wait(
      [this] {
        for (const auto& g : grabs_) {
          if (!grab(g)) std::fprintf(stderr, "tessary: could not take the shortcut %s back\n", g.text.c_str());
        }
      },
      std::chrono::seconds(2));
}

void GlobalShortcuts::ungrab(const Grab& grab) {
  Display* d = xdisplay();
  if (!d) return;
  GdkDisplay* gd = gdk_display_get_default();
  ::Window root = gdk_x11_get_default_root_xwindow();
  unsigned num = num_lock_mask(d);
  gdk_x11_display_error_trap_push(gd);
  for (unsigned lock : {0u, static_cast<unsigned>(LockMask), num, LockMask | num})
    XUngrabKey(d, grab.keycode, grab.mask | lock, root);
  // Errors are ignored here, so letting go of a variant that was never grabbed does not fail the
  // call.
  gdk_x11_display_error_trap_pop_ignored(gd);
}

// The grab is found by its parsed accelerator, so any spelling of a registered combination removes
// it.
Status GlobalShortcuts::unregister(const std::string& text) {
  return on_ui([this, text]() -> Status {
    auto parsed = parse_accelerator(text);
    if (!parsed.ok()) return error(parsed.error());
    auto it = std::find_if(grabs_.begin(), grabs_.end(), [&](const Grab& g) { return g.accelerator == *parsed; });
    if (it == grabs_.end()) return error("shortcut " + text + " is not registered");
    ungrab(*it);
    grabs_.erase(it);
    return {};
  });
}

Status GlobalShortcuts::unregister_all() {
  return on_ui([this]() -> Status {
    for (const auto& g : grabs_) ungrab(g);
    grabs_.clear();
    // Clearing `down_` means a release that arrives later matches nothing and is passed on to GDK.
    down_.reset();
    return {};
  });
}

bool GlobalShortcuts::is_registered(const std::string& text) const {
  auto parsed = parse_accelerator(text);
  if (!parsed.ok()) return false;
  // Each stored text is parsed again and compared with the parsed query, so spellings that differ
  // but mean the same combination match. The list comes from `registered`, which reads it on the
  // UI thread.
  for (const auto& g : registered())
    if (auto p = parse_accelerator(g); p.ok() && *p == *parsed) return true;
  return false;
}

std::vector<std::string> GlobalShortcuts::registered() const {
  // A shared vector gives the UI task storage that stays alive even if the wait ends first;
  // `on_ui_query` is not const, hence the cast.
  auto out = std::make_shared<std::vector<std::string>>();
  auto* self = const_cast<GlobalShortcuts*>(this);
  self->on_ui_query([self, out] {
    for (const auto& g : self->grabs_) out->push_back(g.text);
  });
  return *out;
}

void GlobalShortcuts::on_ui_query(const std::function<void()>& fn) {
  run_on_main_thread_and_wait(fn, std::chrono::seconds(2));
}

bool GlobalShortcuts::handle_key(unsigned keycode, unsigned state, bool pressed, unsigned long time) {
  // The modifiers are often let go before the key, so a release belongs to
  // the shortcut whose press came last, whatever modifiers are still held.
  if (!pressed) {
    if (!down_ || down_->keycode != keycode) return false;
    std::string text = down_->text;
    down_.reset();
    released_ = Release{keycode, time};
    if (handler_) handler_(text, ShortcutState::kReleased);
    return true;
  }
  // With detectable auto-repeat a held key sends only presses; while `down_` holds this key, each
  // extra press is taken and not reported.
  if (down_ && down_->keycode == keycode) return true;  // a repeat: the key was never let go
  for (const auto& g : grabs_) {
    // `state & kModifierMask` drops the lock bits. For example, Ctrl pressed with Caps Lock on
    // gives ControlMask | LockMask, which becomes ControlMask and matches a Ctrl grab.
    if (g.keycode != keycode || (state & kModifierMask) != g.mask) continue;
    // Without detectable auto-repeat, a repeat arrives as a release followed by a press with the
    // same server time. That press is taken and sets `down_` again, but no second press is
    // reported.
    const bool repeat = released_ && released_->keycode == keycode && released_->time == time;
    // Reset on every matching press, so only the press that comes straight after a release can be
    // treated as a repeat.
    released_.reset();
    down_ = g;
    if (repeat) return true;
    if (handler_) handler_(g.text, ShortcutState::kPressed);
    return true;
  }
  return false;
}

}  // namespace tessary::shell
