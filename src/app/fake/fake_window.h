#pragma once
// A window that remembers what was done to it, for tests.

#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "app/app_window.h"

namespace tessary {

struct FakeMonitor {
  std::int32_t x = 0, y = 0;
  std::int32_t width = 1920, height = 1080;
};

class FakeWindow final : public AppWindow {
 public:
  explicit FakeWindow(std::string label) : label_(std::move(label)) {}

  const std::string& label() const override { return label_; }
  Result<bool> is_visible() override;
  Result<bool> point_on_monitor(double x, double y) override;
  Status set_size(WindowSize size) override;
  Status set_position(WindowPoint position) override;
  Status center() override;
  Status show() override;
  Status hide() override;
  Status set_focus() override;
  Status set_content_protected(bool on) override;
  Status set_tool_window() override;

  // What tests arrange.
  void set_visible(bool visible);
  void set_monitors(std::vector<FakeMonitor> monitors);
  // Every operation fails from now on, as on a window being destroyed.
  void set_broken(bool broken);

  // What tests check.
  bool visible();
  std::optional<WindowSize> size();
  std::optional<WindowPoint> position();
  std::optional<bool> content_protected();
  bool tool_window();
  // The changes in order: "size 820x540", "position 10,20", "center",
  // "show", "hide", "focus", "protect on", "protect off", "tool window".
  std::vector<std::string> calls();
  void clear_calls();

 private:
  Status record(std::string call);

  const std::string label_;
  std::mutex mu_;
  bool visible_ = false;
  bool broken_ = false;
  bool tool_window_ = false;
  std::optional<WindowSize> size_;
  std::optional<WindowPoint> position_;
  std::optional<bool> protected_;
  std::vector<FakeMonitor> monitors_{FakeMonitor{}};
  std::vector<std::string> calls_;
};

}  // namespace tessary
