/*
 * Tells whether a point lies on any monitor: a failed lookup is an error, and no monitor at the
 * point is false.
 */
#include "app/entry/shell_window.h"

namespace tessary {

Result<bool> ShellWindow::point_on_monitor(double x, double y) {
  auto monitor = window_.monitor_from_point(x, y);
  if (!monitor) return error(monitor.error());
  return monitor->has_value();
}

}  // namespace tessary
