#pragma once
// Handlers the shell calls: the global shortcut, a second launch, and the
// events of the program's windows. All run on the UI thread.

#include <string>
#include <string_view>
#include <vector>

#include "app/app.h"

namespace tessary {

enum class WindowEventKind { kFocusGained, kFocusLost, kMoved, kResized, kCloseRequested, kDestroyed };

struct WindowEvent {
  WindowEventKind kind = WindowEventKind::kFocusGained;
  WindowPoint position;  // kMoved: the new outer position, physical pixels
};

// A press toggles the panel; a release does nothing.
void on_shortcut(App& app, const std::string& shortcut, ShortcutState state);

// A second launch toggles the panel; its arguments are not used.
void on_second_instance(App& app, const std::vector<std::string>& args, const std::string& working_dir);

// Focus loss hides the unpinned panel and forgets the paste target; moves of
// the visible panel are remembered for its next showing.
void on_window_event(App& app, std::string_view label, const WindowEvent& event);

}  // namespace tessary
