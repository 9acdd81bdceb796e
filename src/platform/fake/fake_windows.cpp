/*
 * Answers window queries from a table of FakeWindow records keyed by handle, giving empty text, a
 * zero owner or false for a handle not in the table. restore, set_foreground and
 * attach_thread_input append a line to the call log before checking anything, so failed attempts
 * show in calls() too. Whether set_foreground succeeds depends on the Foregrounding rule:
 * only_when_attached needs more attach calls than detach calls. remove_window and activate change
 * the foreground without logging.
 */
#include "platform/fake/fake_windows.h"

namespace tessary::platform {

WindowHandle FakeWindows::foreground_window() {
  std::lock_guard lock(mu_);
  return foreground_;
}

std::u16string FakeWindows::class_name(WindowHandle window) {
  std::lock_guard lock(mu_);
  auto it = windows_.find(window);
  return it == windows_.end() ? std::u16string() : it->second.class_name;
}

std::u16string FakeWindows::window_text(WindowHandle window) {
  std::lock_guard lock(mu_);
  auto it = windows_.find(window);
  return it == windows_.end() ? std::u16string() : it->second.title;
}

WindowOwner FakeWindows::window_owner(WindowHandle window) {
  std::lock_guard lock(mu_);
  auto it = windows_.find(window);
  if (it == windows_.end()) return {};
  return WindowOwner{it->second.thread_id, it->second.process_id};
}

bool FakeWindows::is_visible(WindowHandle window) {
  std::lock_guard lock(mu_);
  auto it = windows_.find(window);
  return it != windows_.end() && it->second.visible;
}

bool FakeWindows::is_iconic(WindowHandle window) {
  std::lock_guard lock(mu_);
  auto it = windows_.find(window);
  return it != windows_.end() && it->second.iconic;
}

bool FakeWindows::restore(WindowHandle window) {
  std::lock_guard lock(mu_);
  // Logged even for an unknown handle; only a known window stops being iconic, and the result says
  // whether it was found.
  calls_.push_back("restore " + std::to_string(window));
  auto it = windows_.find(window);
  if (it == windows_.end()) return false;
  it->second.iconic = false;
  return true;
}

bool FakeWindows::set_foreground(WindowHandle window) {
  std::lock_guard lock(mu_);
  calls_.push_back("set_foreground " + std::to_string(window));
  // An unknown handle fails under every rule. For a known one under only_when_attached, "attach 1
  // 2 on" then "attach 1 2 off" brings attached_ back to zero, so the call fails again.
  if (windows_.count(window) == 0) return false;
  bool allowed = rule_ == Foregrounding::allowed ||
                 (rule_ == Foregrounding::only_when_attached && attached_ > 0);
  if (!allowed) return false;
  foreground_ = window;
  return true;
}

std::uint32_t FakeWindows::current_thread_id() {
  std::lock_guard lock(mu_);
  return current_thread_;
}

std::uint32_t FakeWindows::current_process_id() {
  std::lock_guard lock(mu_);
  return current_process_;
}

bool FakeWindows::attach_thread_input(std::uint32_t thread, std::uint32_t to_thread,
                                      bool attach) {
  std::lock_guard lock(mu_);
  calls_.push_back("attach " + std::to_string(thread) + " " + std::to_string(to_thread) +
                   (attach ? " on" : " off"));
  // Zero ids and attaching a thread to itself fail without touching the count, though the attempt
  // is already logged.
  if (thread == 0 || to_thread == 0 || thread == to_thread) return false;
  if (attach) {
    ++attached_;
  } else if (attached_ > 0) {
    --attached_;
  }
  return true;
}

void FakeWindows::add_window(FakeWindow window) {
  std::lock_guard lock(mu_);
  // A record whose handle is already present replaces the old one entirely.
  windows_[window.handle] = std::move(window);
}

void FakeWindows::remove_window(WindowHandle window) {
  std::lock_guard lock(mu_);
  windows_.erase(window);
  // Removing the foreground window leaves no foreground, handle 0.
  if (foreground_ == window) foreground_ = 0;
}

void FakeWindows::activate(WindowHandle window) {
  std::lock_guard lock(mu_);
  foreground_ = window;
}

void FakeWindows::set_foregrounding(Foregrounding rule) {
  std::lock_guard lock(mu_);
  rule_ = rule;
}

void FakeWindows::set_current(std::uint32_t process_id, std::uint32_t thread_id) {
  std::lock_guard lock(mu_);
  current_process_ = process_id;
  current_thread_ = thread_id;
}

bool FakeWindows::iconic(WindowHandle window) {
  std::lock_guard lock(mu_);
  auto it = windows_.find(window);
  return it != windows_.end() && it->second.iconic;
}

std::vector<std::string> FakeWindows::calls() {
  std::lock_guard lock(mu_);
  return calls_;
}

}  // namespace tessary::platform
