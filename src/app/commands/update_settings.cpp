#include <algorithm>

#include "history/store.h"
#include "app/commands/command_reply.h"
#include "app/commands/settings_commands.h"
#include "app/panel/panel_shortcut.h"

namespace tessary {

namespace {

Status switch_login_item(App& app, bool enable) {
  Status switched = enable ? app.host().enable_login_item() : app.host().disable_login_item();
  if (!switched) return error("Couldn't change the login item: " + switched.error());
  return {};
}

Result<Settings> apply_settings(App& app, AppState& state, Settings next) {
  next.history_limit = std::clamp(next.history_limit, kMinHistoryLimit, kMaxHistoryLimit);
  const Settings old = settings_snapshot(state);

  if (next.shortcut != old.shortcut) {
    if (Status s = register_panel_shortcut(app, next.shortcut); !s) {
      // Whatever this gives, the user hears why the new one failed.
      (void)register_panel_shortcut(app, old.shortcut);
      return Error{s.error()};
    }
  }
  if (next.launch_at_login != old.launch_at_login) {
    if (Status s = switch_login_item(app, next.launch_at_login); !s) return Error{s.error()};
  }
  // Saved before the history is trimmed, which cannot be undone: a change
  // that could not be saved is taken back whole, and the user is told so.
  if (Status s = write_settings_file(next, state.settings_path); !s) {
    if (next.launch_at_login != old.launch_at_login) (void)switch_login_item(app, old.launch_at_login);
    if (next.shortcut != old.shortcut) (void)register_panel_shortcut(app, old.shortcut);
    return error("Could not save the settings to " + state.settings_path.string() + ": " + s.error() +
                 ". The change was not saved.");
  }
  if (next.history_limit < old.history_limit) {
    trim_history(*state.store, next.history_limit);
    emit_history(*state.store, app.emitter());
  }

  state.settings.set(next);
  apply_screen_sharing(app, next.show_in_screen_sharing);
  app.emitter().emit("settings-changed", serialize_settings(next));
  return next;
}

}  // namespace

void update_settings(App& app, const CommandArgs& args, ReplyChannel& reply) {
  AppState& state = app.state();
  auto next = args.settings("settings");
  if (!next) return reply.reject(next.error());
  reply_settings(reply, apply_settings(app, state, std::move(*next)));
}

}  // namespace tessary
