#pragma once
// A handle to one window of the application. Handles are cheap to copy and
// may be used from any thread: on the UI thread an operation runs at once;
// from another thread a change is posted to the UI thread without waiting,
// and a query waits (a bounded time) for the UI thread's answer. Every
// operation on a destroyed window fails.

#include <memory>
#include <optional>
#include <string>

#include "base/result.h"
#include "shell/types.h"

namespace tessary::shell {

struct WindowState;

// Whether set_content_protected can keep a window out of screenshots,
// recordings and screen shares on this desktop.
bool content_protection_supported();

class Window {
 public:
  explicit Window(std::shared_ptr<WindowState> state) : state_(std::move(state)) {}

  const std::string& label() const;

  Result<bool> is_visible() const;
  Result<bool> is_focused() const;
  // The monitor that contains the physical point, if any.
  Result<std::optional<Monitor>> monitor_from_point(double x, double y) const;
  Result<std::vector<Monitor>> available_monitors() const;
  Result<PhysicalPosition> outer_position() const;
  Result<LogicalSize> inner_size() const;
  Result<double> scale_factor() const;
  Result<std::string> title() const;

  Status set_size(LogicalSize size) const;
  Status set_position(PhysicalPosition position) const;
  // Centres the window in the work area of the monitor it is on.
  Status center() const;
  Status show() const;
  Status hide() const;
  Status set_focus() const;
  // X11 offers no way to keep a window out of screen capture: the wish is
  // recorded (and reported by is_content_protected) but has no effect, as
  // content_protection_supported() tells.
  Status set_content_protected(bool on) const;
  Result<bool> is_content_protected() const;
  // A utility window: no taskbar entry, no pager entry.
  Status set_tool_window() const;
  Status start_dragging() const;
  // Asks the window to close, as its close button would.
  Status close() const;

  // Runs a script in the window's page (UI thread; posted from others).
  Status eval(std::string script) const;

  // The native GtkWindow* (UI thread only), nullptr once destroyed.
  void* native_handle() const;

 private:
  std::shared_ptr<WindowState> state_;
};

}  // namespace tessary::shell
