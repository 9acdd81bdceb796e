#pragma once
// A window table driven by tests, with a log of the focus calls made on it.

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "platform/windows.h"

namespace tessary::platform {

struct FakeWindow {
  WindowHandle handle = 0;
  std::u16string class_name;
  std::u16string title;
  std::uint32_t process_id = 0;
  std::uint32_t thread_id = 0;
  bool iconic = false;
  bool visible = true;
};

class FakeWindows final : public Windows {
 public:
  // When set_foreground succeeds.
  enum class Foregrounding { allowed, only_when_attached, refused };

  WindowHandle foreground_window() override;
  std::u16string class_name(WindowHandle window) override;
  std::u16string window_text(WindowHandle window) override;
  WindowOwner window_owner(WindowHandle window) override;
  bool is_visible(WindowHandle window) override;
  bool is_iconic(WindowHandle window) override;
  bool restore(WindowHandle window) override;
  bool set_foreground(WindowHandle window) override;
  std::uint32_t current_thread_id() override;
  std::uint32_t current_process_id() override;
  bool attach_thread_input(std::uint32_t thread, std::uint32_t to_thread, bool attach) override;

  void add_window(FakeWindow window);
  void remove_window(WindowHandle window);
  // Another application (or the user) brings a window to the front; not logged.
  void activate(WindowHandle window);
  void set_foregrounding(Foregrounding rule);
  void set_current(std::uint32_t process_id, std::uint32_t thread_id);
  bool iconic(WindowHandle window);

  // Calls that change something, in order: "restore 7", "set_foreground 7",
  // "attach 1 2 on", "attach 1 2 off".
  std::vector<std::string> calls();

 private:
  std::mutex mu_;
  std::map<WindowHandle, FakeWindow> windows_;
  WindowHandle foreground_ = 0;
  Foregrounding rule_ = Foregrounding::allowed;
  int attached_ = 0;
  std::uint32_t current_process_ = 1000;
  std::uint32_t current_thread_ = 1001;
  std::vector<std::string> calls_;
};

}  // namespace tessary::platform
