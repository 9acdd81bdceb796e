#pragma once
// The tray icon and its menu: open the panel, open the settings, quit.

#include <string>

#include "base/result.h"
#include "app/app.h"

namespace tessary {

// Builds the icon and menu once (UI thread); the shell keeps them.
Status build_tray(App& app);

// A click on a menu item, by its id: "open", "settings" or "quit".
void on_menu_event(App& app, const std::string& item_id);

}  // namespace tessary
