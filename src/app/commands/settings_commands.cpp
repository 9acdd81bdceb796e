/*
 * Command bodies that answer with a snapshot of the current settings, or open the settings window
 * on a requested tab and answer null.
 */
#include "app/commands/settings_commands.h"

#include "app/commands/command_reply.h"
#include "app/panel/settings_window.h"

namespace tessary {

void get_settings(App& app, const CommandArgs&, ReplyChannel& reply) {
  reply_settings(reply, settings_snapshot(app.state()));
}

void open_settings(App& app, const CommandArgs& args, ReplyChannel& reply) {
  auto tab = args.optional_text("tab");
  // An unreadable tab argument rejects the call before any window is touched.
  if (!tab) return reply.reject(tab.error());
  open_settings_window(app, tab->value_or(std::string(kDefaultSettingsTab)));
  reply_null(reply);
}

}  // namespace tessary
