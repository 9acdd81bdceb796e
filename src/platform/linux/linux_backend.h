#pragma once
// The X11 desktop as a platform backend. Opens two connections of its own
// (the clipboard's, with its thread, and one for windows and input);
// GTK's connection is never used, so every part works from any thread.
// No Xlib header leaks from here: its macros (None, Bool, Status) clash
// with ordinary C++.

#include <memory>

#include "platform/platform.h"

namespace tessary::x11 {

class LinuxBackend final : public platform::Backend {
 public:
  // nullptr: $DISPLAY.
  static Result<std::unique_ptr<LinuxBackend>> create(const char* display_name = nullptr,
                                                      platform::Report report = {});
  ~LinuxBackend() override;

  platform::Platform platform() override;

  struct Parts;

 private:
  explicit LinuxBackend(std::unique_ptr<Parts> parts);
  std::unique_ptr<Parts> parts_;
};

}  // namespace tessary::x11
