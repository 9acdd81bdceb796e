/*
 * Reads a selection the way another X client would, over its own display connection. open makes a
 * 1x1 window that reports property changes. paste asks the selection owner to convert a target
 * into a fixed property on that window, waits for the SelectionNotify, then reads the property.
 * For an INCR reply it gathers each new value until an empty one arrives. Unmatched events are
 * dropped, and every wait shares one deadline.
 */
#include "paste_window.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <poll.h>

#include <functional>

namespace tessary::testing {
namespace {

using Clock = std::chrono::steady_clock;

// Waits for an event that `wanted` accepts, dropping the others.
bool next_event(Display* d, XEvent& ev, Clock::time_point end, const std::function<bool(const XEvent&)>& wanted) {
  for (;;) {
    while (XPending(d)) {
      XNextEvent(d, &ev);
      if (wanted(ev)) return true;
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
    if (left <= 0) return false;
    pollfd fd{ConnectionNumber(d), POLLIN, 0};
    // Sleeps at most 100 ms at a time, so the deadline is checked again even with no traffic; with
    // 350 ms left, each pass waits 100.
    poll(&fd, 1, static_cast<int>(std::min<long long>(left, 100)));
  }
}

struct Read {
  Atom type = None;
  std::string bytes;
};

// Reads and deletes the property.
std::optional<Read> take_property(Display* d, Window w, Atom property) {
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  // Passing True deletes the property as it is read, which is what tells an INCR owner to write
  // the next piece.
  if (XGetWindowProperty(d, w, property, 0, 1L << 26, True, AnyPropertyType, &type, &format, &count, &after,
                         &data) != Success) {
    return std::nullopt;
  }
  Read r{type, {}};
  if (data != nullptr) {
    // Xlib hands format-32 data back as an array of long, so each item takes sizeof(long) bytes;
    // formats 8 and 16 take 1 and 2.
    const std::size_t unit = format == 32 ? sizeof(long) : format / 8;
    r.bytes.assign(reinterpret_cast<const char*>(data), count * unit);
    XFree(data);
  }
  return r;
}

}  // namespace

std::unique_ptr<PasteWindow> PasteWindow::open() {
  Display* d = XOpenDisplay(nullptr);
  if (d == nullptr) return nullptr;
  const Window w = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 1, 1, 0, 0, 0);
  // Property changes must be selected before any request, or the INCR pieces would raise no
  // PropertyNotify.
  XSelectInput(d, w, PropertyChangeMask);
  XSync(d, False);
  return std::unique_ptr<PasteWindow>(new PasteWindow(d, w));
}

PasteWindow::~PasteWindow() { XCloseDisplay(display_); }

std::optional<std::string> PasteWindow::paste(const std::string& selection, const std::string& target,
                                              std::chrono::milliseconds limit) {
  Display* d = display_;
  const Window w = window_;
  const Atom sel = XInternAtom(d, selection.c_str(), False);
  const Atom tgt = XInternAtom(d, target.c_str(), False);
  const Atom property = XInternAtom(d, "TESSARY_PASTED", False);
  const Atom incr = XInternAtom(d, "INCR", False);
  const auto end = Clock::now() + limit;
  // Clears any value left from an earlier paste, so it is not read as this answer.
  XDeleteProperty(d, w, property);
  XConvertSelection(d, sel, tgt, property, w, CurrentTime);
  XFlush(d);
  XEvent ev;
  if (!next_event(d, ev, end, [&](const XEvent& e) {
        return e.type == SelectionNotify && e.xselection.requestor == w && e.xselection.selection == sel;
      })) {
    return std::nullopt;
  }
  // None means the owner refused or nobody owns the selection.
  if (ev.xselection.property == None) return std::nullopt;
  auto first = take_property(d, w, property);
  if (!first) return std::nullopt;
  if (first->type != incr) return first->bytes;
  // Each new value is a piece; the empty one ends the transfer.
  std::string all;
  for (;;) {
    if (!next_event(d, ev, end, [&](const XEvent& e) {
          return e.type == PropertyNotify && e.xproperty.window == w && e.xproperty.atom == property &&
                 e.xproperty.state == PropertyNewValue;
        })) {
      return std::nullopt;
    }
    auto piece = take_property(d, w, property);
    if (!piece) return std::nullopt;
    if (piece->bytes.empty()) return all;
    all += piece->bytes;
  }
}

}  // namespace tessary::testing
