#pragma once
// One window of the program as the panel, tray and settings code see it.
// The shell implements it in the program, a fake in tests. Changes made off
// the UI thread are posted to it; every operation on a closed window fails.

#include <cstdint>
#include <string>

#include "base/result.h"

namespace tessary {

struct WindowSize {
  double width = 0;  // logical pixels
  double height = 0;
  bool operator==(const WindowSize&) const = default;
};

struct WindowPoint {
  std::int32_t x = 0;  // physical pixels
  std::int32_t y = 0;
  bool operator==(const WindowPoint&) const = default;
};

class AppWindow {
 public:
  virtual ~AppWindow() = default;

  virtual const std::string& label() const = 0;

  virtual Result<bool> is_visible() = 0;
  // Whether any monitor contains the physical point.
  virtual Result<bool> point_on_monitor(double x, double y) = 0;

  virtual Status set_size(WindowSize size) = 0;
  virtual Status set_position(WindowPoint position) = 0;
  // Centres the window on the monitor it is on.
  virtual Status center() = 0;
  virtual Status show() = 0;
  virtual Status hide() = 0;
  virtual Status set_focus() = 0;
  // Keeps the window out of screenshots and screen sharing where the
  // desktop can; elsewhere the wish is only recorded.
  virtual Status set_content_protected(bool on) = 0;
  // No taskbar entry, not in the window switcher.
  virtual Status set_tool_window() = 0;
};

}  // namespace tessary
