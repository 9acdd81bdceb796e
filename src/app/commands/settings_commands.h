#pragma once
// Reading and changing the settings, and opening the settings window.

#include "app/app.h"
#include "app/commands/command_args.h"
#include "app/commands/invoke.h"

namespace tessary {

inline constexpr std::uint64_t kMinHistoryLimit = 20;
inline constexpr std::uint64_t kMaxHistoryLimit = 10'000;

void get_settings(App& app, const CommandArgs& args, ReplyChannel& reply);

// Applies a whole new record: shortcut, login item, history size, the file,
// then the in-memory record, screen sharing and "settings-changed". The first
// step that fails ends it with its text; what came before stays done. UI thread.
void update_settings(App& app, const CommandArgs& args, ReplyChannel& reply);

// Task body: hides the panel and shows the settings window on `tab`
// ("general" when absent or null).
void open_settings(App& app, const CommandArgs& args, ReplyChannel& reply);

}  // namespace tessary
