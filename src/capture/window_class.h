#pragma once
// Reading a window's class the way the foreground rules compare it.

#include <string>
#include <string_view>

#include "platform/windows.h"

namespace tessary {

// The class name as a 128-unit buffer holds it (127 units and the terminator),
// with U+FFFD for unpaired surrogates; empty when the query fails.
std::string window_class_name(platform::Windows& windows, platform::WindowHandle window);

// The taskbar, the taskbar of a further monitor, and the notification-area
// overflow: windows in front that are no application of the user's.
bool is_taskbar_class(std::string_view class_name);

}  // namespace tessary
