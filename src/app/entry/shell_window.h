/*
 * Declares ShellWindow, which owns one shell window by value and forwards each AppWindow call to
 * it, converting the program's size and point types to the shell's. Only point_on_monitor has its
 * body in shell_window.cpp.
 */
#pragma once
// A program window over a window of the GTK shell.

#include "app/app_window.h"
#include "shell/window.h"

namespace tessary {

class ShellWindow final : public AppWindow {
 public:
  // The shell window is moved in and owned for this object's whole life.
  explicit ShellWindow(shell::Window window) : window_(std::move(window)) {}

  // The returned reference points into the held window and is valid only while this object lives.
  const std::string& label() const override { return window_.label(); }
  Result<bool> is_visible() override { return window_.is_visible(); }
  Result<bool> point_on_monitor(double x, double y) override;
  Status set_size(WindowSize size) override { return window_.set_size({size.width, size.height}); }
  Status set_position(WindowPoint p) override { return window_.set_position({p.x, p.y}); }
  Status center() override { return window_.center(); }
  Status show() override { return window_.show(); }
  Status hide() override { return window_.hide(); }
  Status set_focus() override { return window_.set_focus(); }
  Status set_content_protected(bool on) override { return window_.set_content_protected(on); }
  Status set_tool_window() override { return window_.set_tool_window(); }

 private:
  shell::Window window_;
};

}  // namespace tessary
