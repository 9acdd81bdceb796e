#pragma once
// Showing, hiding, sizing and placing the panel window "main", and handing
// the keyboard focus back to the application the user came from.

#include <chrono>
#include <optional>

#include "app/app.h"
#include "state/app_state.h"

namespace tessary {

inline constexpr WindowSize kPanelWithPreview{820, 540};
inline constexpr WindowSize kPanelWithoutPreview{480, 540};
// Longest wait for the UI thread to acknowledge a hide.
inline constexpr std::chrono::milliseconds kHideAckWait{150};

// Records the window in front as the paste target, sizes, places (when
// hidden), shows and focuses the panel, and emits "panel-shown". UI thread.
// The log says "panel shown" when it was hidden.
void show_panel(App& app);

// Hides the panel when it is shown, and says "panel hidden" in the log. A
// panel already hidden is left alone: two ways of hiding it at once (a
// paste, then the focus it loses) say it once. UI thread.
void hide_shown_panel(App& app);

// Shows the hidden panel, or hides the visible one and refocuses the target
// it had recorded. UI thread.
void toggle_panel(App& app);

// Hides the panel on the UI thread (unless pinned and not forced), waiting
// at most kHideAckWait for it, then brings `previous` to the front. Any thread.
void hide_panel_and_refocus(App& app, std::optional<Focus> previous, bool force);

}  // namespace tessary
