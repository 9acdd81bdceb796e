#include "app/panel/settings_window.h"

#include "app/panel/panel_window.h"
#include "base/text.h"
#include "state/log.h"

namespace tessary {

namespace {

NewWindow settings_window_spec(const std::string& tab) {
  NewWindow spec;
  spec.label = std::string(kSettingsLabel);
  // The tab goes in unchanged: the page reads it back from the fragment.
  spec.url = "index.html#settings/" + tab;
  spec.title = "Tessary Settings";
  spec.size = WindowSize{680, 600};
  spec.resizable = false;
  spec.minimizable = false;
  spec.maximizable = false;
  spec.closable = true;
  spec.theme = "dark";
  spec.center = true;
  return spec;
}

}  // namespace

void open_settings_window(App& app, const std::string& tab) {
  // Before the settings window shows, wherever this is called from.
  app.run_on_main_thread([&app] { hide_shown_panel(app); });

  if (auto existing = app.window(kSettingsLabel)) {
    std::string payload;
    append_json_string(payload, tab);
    app.emitter().emit("settings-tab", std::move(payload));
    (void)existing->show();
    (void)existing->set_focus();
    return;
  }

  auto created = app.host().create_window(settings_window_spec(tab));
  if (!created) {
    log_stderr("failed to open settings: " + created.error());
    return;
  }
  (void)(*created)->set_focus();
}

}  // namespace tessary
