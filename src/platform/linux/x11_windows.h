#pragma once
// Windows over EWMH: the active window from _NET_ACTIVE_WINDOW, its process
// from _NET_WM_PID, class from WM_CLASS, title from _NET_WM_NAME. Docks and
// panels report the taskbar's class. Activation asks the window manager
// (_NET_ACTIVE_WINDOW message); after attach_thread_input, or without a
// window manager, it raises the window and sets the input focus itself.
// X11 has no threads of windows: a window's "thread" is its process.
//
// The active window and its class and owner are kept between calls: the
// window manager announces every change of _NET_ACTIVE_WINDOW on the root,
// so while no notice has come in, the answer held is still the answer and
// a poll costs no round trip. A window's facts are kept only while it stays
// active; a window that goes away stops being active first, so a reused id
// never inherits them.

#include <chrono>
#include <memory>
#include <optional>
#include <string>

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
  // Mapped, with every ancestor mapped; read afresh each time.
  bool is_visible(platform::WindowHandle window) override;
  bool is_iconic(platform::WindowHandle window) override;
  bool restore(platform::WindowHandle window) override;
  bool set_foreground(platform::WindowHandle window) override;
  std::uint32_t current_thread_id() override;
  std::uint32_t current_process_id() override;
  bool attach_thread_input(std::uint32_t thread, std::uint32_t to_thread, bool attach) override;

 private:
  // Read from the server every time.
  platform::WindowHandle active_locked();
  // The window manager's answer; absent when none publishes one.
  std::optional<platform::WindowHandle> managed_active_locked();
  // Without a window manager: the top-level window that holds the focus.
  platform::WindowHandle focused_top_level_locked();
  std::u16string read_class_locked(platform::WindowHandle window);
  platform::WindowOwner read_owner_locked(platform::WindowHandle window);
  bool has_state_locked(platform::WindowHandle window, const char* state);
  bool is_iconic_locked(platform::WindowHandle window);
  bool focus_directly_locked(platform::WindowHandle window);

  // What is in front, as last read, until a notice says it changed.
  struct Front {
    platform::WindowHandle window = 0;
    std::optional<std::u16string> class_name;
    std::optional<platform::WindowOwner> owner;
  };
  // Reads the notices that have arrived, without waiting.
  void take_notices_locked();
  // The facts held for `window`, when it is the active window held.
  Front* front_of_locked(platform::WindowHandle window);
  // Holds `front` (none: nothing held) and listens to its window alone.
  void set_front_locked(std::optional<Front> front);

  std::shared_ptr<DesktopConnection> connection_;
  std::chrono::milliseconds activation_wait_;
  // Under the connection's lock.
  bool listening_ = false;
  std::optional<Front> front_;
  // No window manager announcing _NET_ACTIVE_WINDOW, as last read.
  bool unmanaged_ = false;
};

}  // namespace tessary::x11
