#pragma once
// A window of another application that pastes a selection into itself, as
// xterm does: it asks the owner for a target into a property of its own
// window and reads the answer, INCR included. Its own X connection, one
// thread at a time.

#include <chrono>
#include <memory>
#include <optional>
#include <string>

// Xlib's headers stay out: their macros clash with GoogleTest.
struct _XDisplay;

namespace tessary::testing {

class PasteWindow {
 public:
  // None without a display.
  static std::unique_ptr<PasteWindow> open();
  ~PasteWindow();
  PasteWindow(const PasteWindow&) = delete;
  PasteWindow& operator=(const PasteWindow&) = delete;

  unsigned long id() const { return window_; }
  // What `target` of `selection` ("PRIMARY", "CLIPBOARD") brings; none when
  // nobody owns it, the owner refuses, or the answer is not whole within
  // `limit`.
  std::optional<std::string> paste(const std::string& selection = "PRIMARY",
                                   const std::string& target = "UTF8_STRING",
                                   std::chrono::milliseconds limit = std::chrono::seconds(20));

 private:
  PasteWindow(_XDisplay* display, unsigned long window) : display_(display), window_(window) {}
  _XDisplay* display_;
  unsigned long window_;
};

}  // namespace tessary::testing
