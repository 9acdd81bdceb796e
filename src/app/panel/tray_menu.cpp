#include "app/panel/tray_menu.h"

#include <string_view>

#include "app_context.h"
#include "app/panel/panel_window.h"
#include "app/panel/settings_window.h"
#include "base/text.h"
#include "state/log.h"

namespace tessary {
namespace {

// An accelerator text as the keys read to a person: "CommandOrControl+Shift+KeyV"
// becomes "Ctrl+Shift+V".
std::string readable_shortcut(std::string_view accelerator) {
  struct Name {
    std::string_view token, shown;
  };
  static constexpr Name kModifiers[] = {
      {"CommandOrControl", "Ctrl"}, {"CmdOrCtrl", "Ctrl"}, {"Control", "Ctrl"}, {"Ctrl", "Ctrl"},
      {"Alt", "Alt"},   {"Option", "Alt"}, {"Shift", "Shift"},  {"Super", "Super"},
      {"Meta", "Super"}, {"Command", "Super"}, {"Cmd", "Super"}};
  std::string out;
  std::size_t start = 0;
  while (start <= accelerator.size()) {
    std::size_t end = accelerator.find('+', start);
    if (end == std::string_view::npos) end = accelerator.size();
    std::string_view piece = accelerator.substr(start, end - start);
    start = end + 1;
    if (piece.empty()) continue;
    std::string shown(piece);
    bool modifier = false;
    for (const Name& m : kModifiers)
      if (ascii_iequals(piece, m.token)) {
        shown = m.shown;
        modifier = true;
      }
    if (!modifier) {
      for (std::string_view prefix : {"Key", "Digit", "Numpad"})
        if (piece.size() > prefix.size() && ascii_iequals(piece.substr(0, prefix.size()), prefix)) {
          shown = piece.substr(prefix.size());
          break;
        }
      if (shown.size() == 1 && shown[0] >= 'a' && shown[0] <= 'z') shown[0] = static_cast<char>(shown[0] - 'a' + 'A');
    }
    if (!out.empty()) out += '+';
    out += shown;
  }
  return out;
}

// Without a tray nothing shows that the program runs: said with the ways
// that are left to open the panel. The shortcut is the one in use now.
void say_no_tray(App& app) {
  auto state = app.try_state();
  const std::string shortcut = state ? settings_snapshot(*state).shortcut : std::string(kDefaultShortcut);
  log_line("there is no tray on this desktop, so Tessary shows no icon and runs on in the background: press " +
           readable_shortcut(shortcut) + " or run " + program_command() + " again to open the panel");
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
