/*
 * Implements the test window: each call that changes it goes through record, which appends a line
 * to calls_ unless the window is broken. The matching field is updated only when that record
 * succeeded, so a broken window keeps both its state and its call list unchanged. Tests set
 * visibility, monitors and breakage directly and read back fields and calls, all under mu_.
 */
#include "app/fake/fake_window.h"

#include <cstdio>

namespace tessary {

namespace {
// "%g" drops trailing zeros, so a size of 820 by 540 records as "size 820x540" and 820.5 as
// "820.5".
std::string format_number(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%g", v);
  return buf;
}
}  // namespace

// The caller holds mu_; a broken window records nothing and returns the error that the setters
// pass on.
Status FakeWindow::record(std::string call) {
  if (broken_) return error("the window is gone");
  calls_.push_back(std::move(call));
  return {};
}

Result<bool> FakeWindow::is_visible() {
  std::lock_guard<std::mutex> g(mu_);
  if (broken_) return error("the window is gone");
  return visible_;
}

// Monitor rectangles are half-open: on the default 0,0 1920x1080 monitor, (1919, 0) is on it and
// (1920, 0) is not.
Result<bool> FakeWindow::point_on_monitor(double x, double y) {
  std::lock_guard<std::mutex> g(mu_);
  if (broken_) return error("the window is gone");
  for (const auto& m : monitors_) {
    // The sum is taken in double, so a large x plus width does not overflow int32.
    if (x >= m.x && y >= m.y && x < double(m.x) + m.width && y < double(m.y) + m.height) return true;
  }
  return false;
}

Status FakeWindow::set_size(WindowSize size) {
  std::lock_guard<std::mutex> g(mu_);
  auto s = record("size " + format_number(size.width) + "x" + format_number(size.height));
  if (s) size_ = size;
  return s;
}

Status FakeWindow::set_position(WindowPoint position) {
  std::lock_guard<std::mutex> g(mu_);
  auto s = record("position " + std::to_string(position.x) + "," + std::to_string(position.y));
  if (s) position_ = position;
  return s;
}

Status FakeWindow::center() {
  std::lock_guard<std::mutex> g(mu_);
  return record("center");
}

Status FakeWindow::show() {
  std::lock_guard<std::mutex> g(mu_);
  auto s = record("show");
  if (s) visible_ = true;
  return s;
}

Status FakeWindow::hide() {
  std::lock_guard<std::mutex> g(mu_);
  auto s = record("hide");
  if (s) visible_ = false;
  return s;
}

Status FakeWindow::set_focus() {
  std::lock_guard<std::mutex> g(mu_);
  return record("focus");
}

Status FakeWindow::set_content_protected(bool on) {
  std::lock_guard<std::mutex> g(mu_);
  auto s = record(on ? "protect on" : "protect off");
  if (s) protected_ = on;
  return s;
}

Status FakeWindow::set_tool_window() {
  std::lock_guard<std::mutex> g(mu_);
  auto s = record("tool window");
  if (s) tool_window_ = true;
  return s;
}

// Unlike show() and hide(), this arranges state for a test, so it is neither recorded nor refused
// when broken.
void FakeWindow::set_visible(bool visible) {
  std::lock_guard<std::mutex> g(mu_);
  visible_ = visible;
}

void FakeWindow::set_monitors(std::vector<FakeMonitor> monitors) {
  std::lock_guard<std::mutex> g(mu_);
  monitors_ = std::move(monitors);
}

// Turning breakage off makes every operation work again, and the earlier calls are still kept.
void FakeWindow::set_broken(bool broken) {
  std::lock_guard<std::mutex> g(mu_);
  broken_ = broken;
}

bool FakeWindow::visible() {
  std::lock_guard<std::mutex> g(mu_);
  return visible_;
}

std::optional<WindowSize> FakeWindow::size() {
  std::lock_guard<std::mutex> g(mu_);
  return size_;
}

std::optional<WindowPoint> FakeWindow::position() {
  std::lock_guard<std::mutex> g(mu_);
  return position_;
}

std::optional<bool> FakeWindow::content_protected() {
  std::lock_guard<std::mutex> g(mu_);
  return protected_;
}

bool FakeWindow::tool_window() {
  std::lock_guard<std::mutex> g(mu_);
  return tool_window_;
}

std::vector<std::string> FakeWindow::calls() {
  std::lock_guard<std::mutex> g(mu_);
  return calls_;
}

void FakeWindow::clear_calls() {
  std::lock_guard<std::mutex> g(mu_);
  calls_.clear();
}

}  // namespace tessary
