#pragma once
// Hears of a selection's owner changes over a connection of its own, read a
// bounded number at a time. Another program can change an owner as fast as
// the server goes. On the engine's connection those events would come
// before every answer the engine waits for, and Xlib reads all that has
// come before it returns, even from XNextEvent(): a reader slower than the
// server (a loaded machine) would never return. This connection speaks XCB,
// which reads one buffer at a time, and asks nothing once it is set up:
// what is not read yet waits with the server for the next pass.

#include <string>

#include "base/result.h"

struct xcb_connection_t;

namespace tessary::x11 {

class SelectionWatch {
 public:
  SelectionWatch() = default;
  ~SelectionWatch();
  SelectionWatch(const SelectionWatch&) = delete;
  SelectionWatch& operator=(const SelectionWatch&) = delete;

  // Watches `selection` on the server `display_name` names: ownership
  // taken, and an owner's window or client going.
  Status open(const std::string& display_name, const std::string& selection);
  // For poll(): readable when changes came, unless more() says some are
  // read already.
  int fd() const;
  // Reads up to `limit` events without waiting; the changes among them.
  int read(int limit);
  // The last read() stopped at its limit: more may be waiting unseen by fd().
  bool more() const { return more_; }

 private:
  xcb_connection_t* connection_ = nullptr;
  int event_ = 0;  // the XFixes selection-notify event code
  bool more_ = false;
};

}  // namespace tessary::x11
