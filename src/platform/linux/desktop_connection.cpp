/*
 * Opens the desktop connection and reads window properties through it. Each property read runs
 * under an ErrorTrap, so a window that has gone or a property of the wrong shape gives an empty
 * result rather than an X error. The callers hold the connection's lock around every call here.
 */
#include "platform/linux/desktop_connection.h"

#include <algorithm>

#include "platform/linux/text_codec.h"
#include "platform/linux/x11_errors.h"
#include "platform/linux/x11_property.h"

namespace tessary::x11 {

Result<std::unique_ptr<DesktopConnection>> DesktopConnection::open(const char* display_name) {
  // The error handler is installed before the display exists, so that errors raised while the
  // connection is being set up are caught too.
  install_error_handler();
  Display* display = XOpenDisplay(display_name);
  if (display == nullptr) return error("cannot connect to the X display");
  adopt_display(display);
  std::unique_ptr<DesktopConnection> c(new DesktopConnection(display));
  int event_base = 0, error_base = 0, major = 0, minor = 0;
  // XTest is checked once here; has_xtest() returns this stored answer and does not ask the server
  // again.
  c->has_xtest_ = XTestQueryExtension(display, &event_base, &error_base, &major, &minor);
  return c;
}

DesktopConnection::~DesktopConnection() {
  // The display is released before XCloseDisplay, while the pointer is still valid.
  release_display(display_);
  XCloseDisplay(display_);
}

std::optional<std::vector<std::uint32_t>> DesktopConnection::cardinals(Window window, const std::string& property,
                                                                        Atom type) {
  ErrorTrap trap(display_);
  auto p = read_property(display_, window, atom(property), false);
  // The item size must be 32 and the type must match, so an atom list read as a cardinal list is
  // rejected.
  if (trap.caught() || !p || p->type != type || p->format != 32) return std::nullopt;
  return items32(*p);
}

std::optional<std::string> DesktopConnection::text(Window window, const std::string& property) {
  ErrorTrap trap(display_);
  auto p = read_property(display_, window, atom(property), false);
  if (trap.caught() || !p || p->format != 8) return std::nullopt;
  // UTF8_STRING bytes are copied as they are, while STRING is converted from Latin-1; any other
  // type is absent.
  if (p->type == atom("UTF8_STRING")) return std::string(p->bytes.begin(), p->bytes.end());
  if (p->type == XA_STRING) return latin1_to_utf8(p->bytes);
  return std::nullopt;
}

bool DesktopConnection::wm_supports(const std::string& hint) {
  auto supported = cardinals(root(), "_NET_SUPPORTED", XA_ATOM);
  if (!supported) return false;
  std::uint32_t wanted = static_cast<std::uint32_t>(atom(hint));
  // Atoms are compared as 32-bit items. A missing _NET_SUPPORTED counts as no support.
  return std::find(supported->begin(), supported->end(), wanted) != supported->end();
}

}  // namespace tessary::x11
