#pragma once
// The settings window "settings": created on demand, reused while it exists.

#include <string>

#include "app/app.h"

namespace tessary {

inline constexpr std::string_view kDefaultSettingsTab = "general";

// Hides the panel, then shows the settings window on `tab` (creating it at
// "index.html#settings/<tab>" or telling an existing one "settings-tab").
// Never fails; a window that cannot be created is reported on standard error.
// Any thread.
void open_settings_window(App& app, const std::string& tab);

}  // namespace tessary
