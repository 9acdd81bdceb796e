#pragma once
// X errors as values. Xlib's default handler ends the process on the first
// error (a BadWindow from a window that vanished between two calls is
// routine here), so our connections report errors to a trap instead.

#include "platform/linux/xlib.h"

namespace tessary::x11 {

// Installs the process-wide handler once; errors on displays that are not
// ours go to the handler that was there before (GTK's, for its display).
void install_error_handler();

// Marks a connection as ours: its errors that no trap catches are dropped.
void adopt_display(Display* display);
void release_display(Display* display);

// Catches the errors of the calls made on `display` by this thread while it
// lives, and only theirs. `failed()` syncs first, so every earlier request
// has been answered.
class ErrorTrap {
 public:
  explicit ErrorTrap(Display* display);
  ~ErrorTrap();
  ErrorTrap(const ErrorTrap&) = delete;
  ErrorTrap& operator=(const ErrorTrap&) = delete;

  bool failed();
  // Whether an error has come in so far, without waiting. Enough right after
  // a request with a reply: the errors of every earlier request come first.
  bool caught() const { return code_ != 0; }
  unsigned char error_code() const { return code_; }

 private:
  friend int on_x_error(Display*, XErrorEvent*);
  Display* display_;
  ErrorTrap* outer_;
  unsigned long first_request_;  // the serial of the first call it covers
  unsigned char code_ = 0;
};

}  // namespace tessary::x11
