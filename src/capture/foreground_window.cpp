/*
 * Gives the front window as a Focus; nothing when the handle is 0 or its class is a taskbar's.
 */
#include "capture/foreground_window.h"

#include "capture/window_class.h"

namespace tessary {

std::optional<Focus> foreground_app_window(platform::Windows& windows) {
  const platform::WindowHandle window = windows.foreground_window();
  if (window == 0) return std::nullopt;
  if (is_taskbar_class(window_class_name(windows, window))) return std::nullopt;
  return Focus{window};
}

}  // namespace tessary
