#include "app/panel/tray_menu.h"

#include "app_context.h"
#include "app/panel/panel_window.h"
#include "app/panel/settings_window.h"
#include "shell/accelerator.h"
#include "state/log.h"

namespace tessary {
namespace {

// Without a tray nothing shows that the program runs: said with the ways
// that are left to open the panel. The shortcut is the one in use now.
void say_no_tray(App& app) {
  auto state = app.try_state();
  const std::string shortcut = state ? settings_snapshot(*state).shortcut : std::string(kDefaultShortcut);
  const Result<shell::Accelerator> keys = shell::parse_accelerator(shortcut);
  log_line("there is no tray on this desktop, so Tessary shows no icon and runs on in the background: press " +
           (keys ? shell::describe(*keys) : shortcut) + " or run " + program_command() + " again to open the panel");
}

}  // namespace

Status build_tray(App& app) {
  TraySpec spec;
  spec.id = "tray";
  auto png = config::tray_icon_png();
  spec.icon_png.assign(png.begin(), png.end());
  spec.tooltip = "Tessary";
  spec.menu = {
      TrayItem{"open", "Open Tessary", std::nullopt},
      TrayItem{"settings", "Settings\u2026", "CmdOrCtrl+,"},
      TrayItem{},
      TrayItem{"quit", "Quit Tessary", "CmdOrCtrl+Q"},
  };
  spec.menu_on_left_click = true;
  spec.on_menu = [&app](const std::string& id) { on_menu_event(app, id); };
  spec.on_no_host = [&app] { say_no_tray(app); };
  return app.host().build_tray(std::move(spec));
}

void on_menu_event(App& app, const std::string& item_id) {
  if (item_id == "open") {
    show_panel(app);
  } else if (item_id == "settings") {
    open_settings_window(app, std::string(kDefaultSettingsTab));
  } else if (item_id == "quit") {
    app.host().exit(0);
  }
}

}  // namespace tessary
