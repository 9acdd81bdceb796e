#pragma once
// What a user would see on the desktop, read straight from the X server.

#include <sys/types.h>

#include <optional>

namespace tessary::e2e {

// True when another client may not grab ctrl+shift+v on the root window
// (someone else holds it); nullopt when there is no display.
std::optional<bool> shortcut_taken_by_other();

// Number of managed top-level windows of `pid` that are mapped and viewable.
int visible_top_levels(pid_t pid);

// True when the tray host (trayer's "panel" window) holds an embedded icon.
bool tray_has_icon();

}  // namespace tessary::e2e
