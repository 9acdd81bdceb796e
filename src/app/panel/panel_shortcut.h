#pragma once
// Applying two settings to the desktop: the one global shortcut that toggles
// the panel, and whether the panel may appear in screen capture.

#include <string>

#include "base/result.h"
#include "app/app.h"

namespace tessary {

// Makes `accelerator` the program's only global shortcut. The error is a
// message meant for the user. After a failed registration no shortcut is
// registered at all; the caller registers another. UI thread.
Status register_panel_shortcut(App& app, const std::string& accelerator);

// Hides the panel from screen capture unless `show`. Any thread.
void apply_screen_sharing(App& app, bool show);

}  // namespace tessary
