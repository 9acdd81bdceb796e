/*
 * Routes shell events to the panel: a shortcut press or a second launch toggles it. Of window
 * events, only the panel's focus loss and moves are acted on. Focus loss hides the unpinned panel
 * and clears the paste target; a move of the visible panel stores the position where it will be
 * placed next.
 */
#include "app/panel/panel_events.h"

#include "app/panel/panel_window.h"

namespace tessary {

void on_shortcut(App& app, const std::string& /*shortcut*/, ShortcutState state) {
  if (state == ShortcutState::kPressed) toggle_panel(app);
}

void on_second_instance(App& app, const std::vector<std::string>& /*args*/, const std::string& /*working_dir*/) {
  toggle_panel(app);
}

void on_window_event(App& app, std::string_view label, const WindowEvent& event) {
  // Events of other windows, such as settings, are ignored.
  if (label != kPanelLabel) return;
  switch (event.kind) {
    case WindowEventKind::kFocusLost: {
      // Events can arrive before the setup sequence has registered the state.
      auto state = app.try_state();
      if (!state || state->pinned.load()) return;
      hide_shown_panel(app);
      state->paste_target.with([](auto& t) { t.reset(); });
      return;
    }
    case WindowEventKind::kMoved: {
      auto panel = app.window(kPanelLabel);
      if (!panel) return;
      auto visible = panel->is_visible();
      // A failed visibility query counts as hidden, so only positions of a shown panel are stored.
      if (!visible.ok() || !*visible) return;
      auto state = app.try_state();
      if (!state) return;
      state->panel_position.set(PanelPosition{event.position.x, event.position.y});
      return;
    }
    default:
      return;
  }
}

}  // namespace tessary
