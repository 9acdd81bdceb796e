#pragma once
// Top-level windows, focus and the owning thread and process of a window.
// Texts come back as the UTF-16 units the system holds; callers apply their
// own buffer limits and conversions.

#include <cstdint>
#include <string>

#include "platform/types.h"

namespace tessary::platform {

struct WindowOwner {
  std::uint32_t thread_id = 0;   // 0 when the query failed
  std::uint32_t process_id = 0;  // 0 when the query failed
};

class Windows {
 public:
  virtual ~Windows() = default;

  // The window that has the keyboard focus, 0 when none.
  virtual WindowHandle foreground_window() = 0;

  // The window's class; the taskbar and docks report "Shell_TrayWnd", further
  // monitors' taskbars "Shell_SecondaryTrayWnd". Empty when the query fails.
  virtual std::u16string class_name(WindowHandle window) = 0;

  // The window's title; empty when it has none or the query fails.
  virtual std::u16string window_text(WindowHandle window) = 0;

  virtual WindowOwner window_owner(WindowHandle window) = 0;

  // Shown on the screen. Some window managers go on naming a window that
  // was hidden the foreground one until another takes the focus.
  virtual bool is_visible(WindowHandle window) = 0;
  // Minimised.
  virtual bool is_iconic(WindowHandle window) = 0;
  // Brings a minimised window back.
  virtual bool restore(WindowHandle window) = 0;
  // False when the system refuses.
  virtual bool set_foreground(WindowHandle window) = 0;

  virtual std::uint32_t current_thread_id() = 0;
  virtual std::uint32_t current_process_id() = 0;

  // Shares input state between two threads so that set_foreground is allowed.
  virtual bool attach_thread_input(std::uint32_t thread, std::uint32_t to_thread,
                                   bool attach) = 0;
};

}  // namespace tessary::platform
