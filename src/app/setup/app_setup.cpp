#include "app/setup/app_setup.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>

#include "base/fatal.h"
#include "base/private_folder.h"
#include "history/database.h"
#include "history/image_files.h"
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

// SQLite gives the write-ahead log and the shared-memory file the mode of
// the database file, so a new database starts as an empty private file.
// Files an older start left readable by others are narrowed too; nothing
// is made or narrowed through a link.
void prepare_database_file(const fs::path& path) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd >= 0) ::close(fd);
  for (const char* suffix : {"", "-wal", "-shm"}) (void)narrow_private_file(fs::path(path.string() + suffix));
}

std::string timestamp_now() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  ::localtime_r(&now, &local);
  char text[32];
  std::strftime(text, sizeof text, "%Y%m%d-%H%M%S", &local);
  return text;
}

// Moves a damaged database, with its log and shared-memory files, aside
// under one timestamped name, so that SQLite can still open the set
// together; never deletes anything. The new main file's path.
Result<fs::path> move_database_aside(const fs::path& path) {
  const fs::path folder = path.parent_path();
  const std::string stem = "history-damaged-" + timestamp_now();
  fs::path target = folder / (stem + ".sqlite");
  for (int n = 2; fs::exists(target); ++n) target = folder / (stem + "-" + std::to_string(n) + ".sqlite");
  for (const char* suffix : {"-wal", "-shm", ""}) {
    const fs::path from(path.string() + suffix);
    if (!fs::exists(from)) continue;
    std::error_code ec;
    fs::rename(from, fs::path(target.string() + suffix), ec);
    if (ec) return error("cannot move " + from.string() + " aside: " + ec.message());
  }
  return target;
}

// A reason quoted from a file the user wrote stays one short line: parse
// errors can quote a value of any length, line breaks included.
std::string one_short_line(std::string_view text) {
  constexpr std::size_t kMost = 200;
  std::string out;
  for (const char c : text) {
    if (out.size() >= kMost && (static_cast<unsigned char>(c) & 0xC0) != 0x80) {
      out += "...";
      break;
    }
    out.push_back(static_cast<unsigned char>(c) < 0x20 ? ' ' : c);
  }
  return out;
}

struct Opened {
  std::unique_ptr<HistoryStore> store;
  std::string error;
  DatabaseFault fault = DatabaseFault::other;
};

Opened load_store(const fs::path& file, const fs::path& images, const fs::path& icons, std::uint64_t limit) {
  prepare_database_file(file);
  auto db = Database::open(file);
  if (!db) return {nullptr, db.error()};
  auto fail = [&](const std::string& text) {
    const DatabaseFault fault = db->last_fault();
    if (fault == DatabaseFault::damaged) db->keep_files_as_found();
    return Opened{nullptr, text, fault};
  };
  if (Status s = init_history_schema(*db); !s) return fail(s.error());
  auto clips = load_history(*db, limit);
  if (!clips) return fail(clips.error());
  auto next = read_next_id(*db);
  if (!next) return fail(next.error());
  // Image files of clips that are gone: a kill between a clip's files and its
  // row, or between a deletion and its files.
  if (auto ids = read_clip_ids(*db)) remove_files_of_gone_clips(images, *ids);
  auto store = std::make_unique<HistoryStore>(std::move(*clips), std::move(*db), images, icons, *next);
  trim_history(*store, limit);
  return {std::move(store), {}};
}

Result<std::unique_ptr<HistoryStore>> open_history(const fs::path& data, std::uint64_t limit) {
  const fs::path images = data / "images";
  const fs::path icons = data / "icons";
  if (Status s = make_private_folder(images); !s) return error(s.error());
  if (Status s = make_private_folder(icons); !s) return error(s.error());
  // What a write ended by a kill left behind; the files it was to replace are whole.
  remove_unfinished_files(images);
  remove_unfinished_files(icons);

  const fs::path file = data / "history.sqlite";
  Opened opened = load_store(file, images, icons, limit);
  if (!opened.store && opened.fault == DatabaseFault::damaged) {
    // The user cannot repair it, and without a database nothing starts: it
    // is kept aside for whoever can, and the history starts anew.
    auto aside = move_database_aside(file);
    if (!aside) return error("the history database " + file.string() + " is damaged (" + opened.error + "); " + aside.error());
    log_line("the history database " + file.string() + " is damaged (" + opened.error + "); it was moved to " +
             aside->string() + " and a new, empty history was started");
    opened = load_store(file, images, icons, limit);
  }
  if (!opened.store && opened.fault == DatabaseFault::locked) {
    return error("the history database " + file.string() + " is locked by another program (" + opened.error +
                 "); close the program that holds it and start Tessary again");
  }
  if (!opened.store && opened.fault == DatabaseFault::full) {
    return error("the disk that holds " + data.string() + " is full: " + opened.error +
                 "; make room on it and start Tessary again");
  }
  if (!opened.store) return error("the history database " + file.string() + ": " + opened.error);
  return std::move(opened.store);
}

// What XWayland does not give an X11 program, and the way round it.
std::string wayland_note() {
  return "this is a Wayland session: Tessary runs through XWayland, where its shortcut works only while an X11 "
         "window has the focus and its paste keystroke reaches only X11 windows. To open the panel from anywhere, "
         "bind a shortcut in the desktop's keyboard settings to the command " +
         program_command() + " (a second launch toggles the panel).";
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
  state.settings.with([&](auto& s) { s.shortcut = fallback; });
  return {};
}

}  // namespace

Status app_setup(App& app, const BackgroundStarts& starts) {
  auto config_dir = app_folder(app);
  if (!config_dir) return error(config_dir.error());
  const fs::path settings_path = *config_dir / "settings.json";
  SettingsRead read = read_settings_file(settings_path);
  Settings settings = read.settings;
  // Kept before the first save of the settings can replace it by defaults.
  std::string settings_problem;
  if (read.problem) {
    auto kept = keep_invalid_settings(settings_path);
    settings_problem = "the settings file " + settings_path.string() + " cannot be used (" + one_short_line(*read.problem) +
                       "); the default settings are in use" +
                       (!kept         ? ", and no copy of it could be kept (" + kept.error() + ")"
                        : kept->moved ? ", and the file was moved to " + kept->path.string()
                                      : ", and the file was kept as " + kept->path.string());
  }

  // The login item's real state wins over the file.
  auto login = app.host().login_item_enabled();
  const bool launch_at_login = login.ok() && *login;

  auto data_dir = app_folder(app);
  if (!data_dir) return error(data_dir.error());
  // Everything in the data folder is the user's clipboard, secrets included.
  if (Status s = make_private_folder(*data_dir); !s) return s;
  (void)narrow_private_file(*data_dir / "settings.json");
  (void)narrow_private_file(*data_dir / "tessary.log");
  // Set before the database opens, so that what happens to it reaches the log.
  set_log_path(*data_dir / "tessary.log");
  if (!settings_problem.empty()) log_line(settings_problem);
  auto store = open_history(*data_dir, settings.history_limit);
  if (!store) return error(store.error());
  (*store)->report = [](const std::string& message) { log_line(message); };

  auto data_again = app_folder(app);
  if (!data_again) return error(data_again.error());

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
