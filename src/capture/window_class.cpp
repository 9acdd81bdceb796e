/*
 * Reads a window's class name clipped to what a 128-unit buffer would hold, and recognises the
 * shell's taskbar and overflow window classes by exact, case-sensitive comparison.
 */
#include "capture/window_class.h"

#include "base/text.h"

namespace tessary {

namespace {
constexpr std::size_t kClassNameBuffer = 128;
}

std::string window_class_name(platform::Windows& windows, platform::WindowHandle window) {
  std::u16string units = windows.class_name(window);
  // A longer class name compares by its first 127 units only.
  if (units.size() > kClassNameBuffer - 1) units.resize(kClassNameBuffer - 1);
  return utf16_to_utf8(units);
}

bool is_taskbar_class(std::string_view class_name) {
  return class_name == "Shell_TrayWnd" || class_name == "Shell_SecondaryTrayWnd" ||
         class_name == "NotifyIconOverflowWindow";
}

}  // namespace tessary
