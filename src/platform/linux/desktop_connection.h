#pragma once
// The connection for window queries, focus changes and synthesised input:
// ours, separate from GTK's and from the clipboard's, used under its lock.
// X11Windows selects PropertyChangeMask on the root through it and drains
// its event queue: anything else selecting root events here must keep that
// mask and expect its events to be read there.

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "base/result.h"
#include "platform/linux/x11_atoms.h"
#include "platform/linux/xlib.h"

namespace tessary::x11 {

class DesktopConnection {
 public:
  static Result<std::unique_ptr<DesktopConnection>> open(const char* display_name = nullptr);
  ~DesktopConnection();
  DesktopConnection(const DesktopConnection&) = delete;
  DesktopConnection& operator=(const DesktopConnection&) = delete;

  // Everything below needs the lock.
  std::unique_lock<std::mutex> lock() { return std::unique_lock<std::mutex>(mu_); }

  Display* display() const { return display_; }
  Window root() const { return DefaultRootWindow(display_); }
  Atom atom(const std::string& name) { return atoms_.intern(name); }

  // 32-bit items of a window property of the given type; absent when the
  // property is missing, of another type or the window is gone.
  std::optional<std::vector<std::uint32_t>> cardinals(Window window, const std::string& property, Atom type);
  // A text property as UTF-8 (UTF8_STRING, or Latin-1 STRING).
  std::optional<std::string> text(Window window, const std::string& property);
  // Whether the window manager announces the hint in _NET_SUPPORTED.
  bool wm_supports(const std::string& hint);
  bool has_xtest() const { return has_xtest_; }

 private:
  explicit DesktopConnection(Display* display) : display_(display), atoms_(display) {}

  std::mutex mu_;
  Display* display_;
  AtomCache atoms_;
  bool has_xtest_ = false;
};

}  // namespace tessary::x11
