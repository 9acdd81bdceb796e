/*
 * Validates and registers the one global shortcut, and sets the panel's capture protection on the
 * UI thread.
 */
#include "app/panel/panel_shortcut.h"

#include "shell/accelerator.h"

namespace tessary {

Status register_panel_shortcut(App& app, const std::string& accelerator) {
  if (!shell::parse_accelerator(accelerator).ok()) {
    return error("\u201c" + accelerator + "\u201d isn't a valid shortcut.");
  }
  // The old shortcut goes first, so a failure below leaves none registered.
  if (Status s = app.host().unregister_all_shortcuts(); !s) return s;
  // The shell's own error is replaced here by a message meant for the user.
  if (!app.host().register_shortcut(accelerator)) {
    return error("That shortcut is already used by another app.");
  }
  return {};
}

void apply_screen_sharing(App& app, bool show) {
  auto panel = app.window(kPanelLabel);
  if (!panel) return;
  // Protection is the inverse of show: show true turns it off.
  app.run_on_main_thread([panel, show] { (void)panel->set_content_protected(!show); });
}

}  // namespace tessary
