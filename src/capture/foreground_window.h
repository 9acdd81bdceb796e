#pragma once
// The window in front, when it is an ordinary application window.

#include <optional>

#include "state/app_state.h"
#include "platform/windows.h"

namespace tessary {

// Empty when nothing is in front or the taskbar is.
std::optional<Focus> foreground_app_window(platform::Windows& windows);

}  // namespace tessary
