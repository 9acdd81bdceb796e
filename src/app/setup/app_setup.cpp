#include "app/setup/app_setup.h"

#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <system_error>

#include "history/database.h"
#include "history/store.h"
#include "state/log.h"
#include "app/panel/panel_events.h"
#include "app/panel/panel_shortcut.h"
#include "app/panel/tray_menu.h"
#include "state/settings.h"
#include "net/http_client.h"

namespace tessary {

namespace {

namespace fs = std::filesystem;

// The configuration and the data folder are one: the identifier's folder in
// the per-user application data folder.
Result<fs::path> app_folder(App& app) {
  auto base = app.platform().folders->roaming_app_data();
  if (!base) return error(base.error());
  return *base / std::string(kAppIdentifier);
}

Status create_folder(const fs::path& path) {
  std::error_code ec;
  fs::create_directories(path, ec);
  if (ec) return error(ec.message());
  return {};
}

Result<std::unique_ptr<HistoryStore>> open_history(const fs::path& data, std::uint64_t limit) {
  const fs::path images = data / "images";
  const fs::path icons = data / "icons";
  if (Status s = create_folder(images); !s) return error(s.error());
  if (Status s = create_folder(icons); !s) return error(s.error());

  auto db = Database::open(data / "history.sqlite");
  if (!db) return error(db.error());
  if (Status s = init_history_schema(*db); !s) return error(s.error());
  auto clips = load_history(*db, limit);
  if (!clips) return error(clips.error());
  auto next = read_next_id(*db);
  if (!next) return error(next.error());

  auto store = std::make_unique<HistoryStore>(std::move(*clips), std::move(*db), images, icons, *next);
  trim_history(*store, limit);
  return store;
}

// What XWayland does not give an X11 program, and the way round it.
std::string wayland_note() {
  std::error_code ec;
  const fs::path self = fs::read_symlink("/proc/self/exe", ec);
  const std::string command = ec ? std::string("tessary") : self.string();
  return "this is a Wayland session: Tessary runs through XWayland, where its shortcut works only while an X11 "
         "window has the focus and its paste keystroke reaches only X11 windows. To open the panel from anywhere, "
         "bind a shortcut in the desktop's keyboard settings to the command " +
         command + " (a second launch toggles the panel).";
}

// The stored shortcut, or the default when the stored one cannot be had.
Status register_stored_shortcut(App& app, AppState& state, const std::string& stored) {
  Status first = register_panel_shortcut(app, stored);
  if (first) return {};
  log_stderr(first.error() + " Falling back to the default shortcut.");
  const std::string fallback(kDefaultShortcut);
  if (Status second = register_panel_shortcut(app, fallback); !second) return second;
  // Only the running settings change; the file keeps its text until the
  // user next saves the settings.
  state.settings.lock()->shortcut = fallback;
  return {};
}

}  // namespace

Status app_setup(App& app, const BackgroundStarts& starts) {
  auto config_dir = app_folder(app);
  if (!config_dir) return error(config_dir.error());
  const fs::path settings_path = *config_dir / "settings.json";
  Settings settings = read_settings(settings_path);

  // The login item's real state wins over the file.
  auto login = app.host().login_item_enabled();
  const bool launch_at_login = login.ok() && *login;

  auto data_dir = app_folder(app);
  if (!data_dir) return error(data_dir.error());
  auto store = open_history(*data_dir, settings.history_limit);
  if (!store) return error(store.error());

  auto data_again = app_folder(app);
  if (!data_again) return error(data_again.error());
  set_log_path(*data_again / "tessary.log");

  settings.launch_at_login = launch_at_login;

  auto client = HttpClient::create();
  if (!client) fatal_stop("failed to build HTTP client: " + client.error());

  auto state = std::make_shared<AppState>(std::move(*store), settings, settings_path, std::move(*client));
  app.manage(state);
  app.manage(std::make_shared<PendingUpdate>());

  if (auto panel = app.window(kPanelLabel)) {
    if (Status s = panel->set_tool_window(); !s) return s;
  }

  log_line("started pid=" + std::to_string(::getpid()) + " accessibility_trusted=true post_events=true");
  if (app.host().wayland_session()) log_line(wayland_note());

  apply_screen_sharing(app, settings.show_in_screen_sharing);

  App* handle = &app;
  Status added = app.host().add_global_shortcuts(
      [handle](const std::string& shortcut, ShortcutState s) { on_shortcut(*handle, shortcut, s); });
  if (!added) return added;
  if (Status s = register_stored_shortcut(app, *state, settings.shortcut); !s) return s;

  if (Status s = build_tray(app); !s) return s;

  if (starts.clipboard_watcher) starts.clipboard_watcher(app);
  if (starts.screenshot_watcher) starts.screenshot_watcher(app);
  if (starts.update_check) starts.update_check(app);
  return {};
}

}  // namespace tessary
