#pragma once
// Windows over EWMH: the active window from _NET_ACTIVE_WINDOW, its process
// from _NET_WM_PID, class from WM_CLASS, title from _NET_WM_NAME. Docks and
// panels report the taskbar's class. Activation asks the window manager
// (_NET_ACTIVE_WINDOW message); after attach_thread_input, or without a
// window manager, it raises the window and sets the input focus itself.
// X11 has no threads of windows: a window's "thread" is its process.

#include <chrono>
#include <memory>

#include "platform/windows.h"

namespace tessary::x11 {

class DesktopConnection;

class X11Windows final : public platform::Windows {
 public:
  // set_foreground() waits up to `activation_wait` for the window manager.
  explicit X11Windows(std::shared_ptr<DesktopConnection> connection,
                      std::chrono::milliseconds activation_wait = std::chrono::milliseconds(250));

  platform::WindowHandle foreground_window() override;
  std::u16string class_name(platform::WindowHandle window) override;
  std::u16string window_text(platform::WindowHandle window) override;
  platform::WindowOwner window_owner(platform::WindowHandle window) override;
  bool is_iconic(platform::WindowHandle window) override;
  bool restore(platform::WindowHandle window) override;
  bool set_foreground(platform::WindowHandle window) override;
  std::uint32_t current_thread_id() override;
  std::uint32_t current_process_id() override;
  bool attach_thread_input(std::uint32_t thread, std::uint32_t to_thread, bool attach) override;

 private:
  platform::WindowHandle active_locked();
  bool has_state_locked(platform::WindowHandle window, const char* state);
  bool focus_directly_locked(platform::WindowHandle window);

  std::shared_ptr<DesktopConnection> connection_;
  std::chrono::milliseconds activation_wait_;
};

}  // namespace tessary::x11
