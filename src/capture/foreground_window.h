#pragma once
// The window in front, when it is an ordinary application window.

#include <optional>

#include "platform/windows.h"
#include "state/focus.h"

namespace tessary {

// Empty when nothing is in front or the taskbar is.
std::optional<Focus> foreground_app_window(platform::Windows& windows);

}  // namespace tessary
