#pragma once
// Commands about the panel and the desktop.

#include "app/app.h"
#include "app/commands/command_args.h"
#include "app/commands/invoke.h"

namespace tessary {

// Hides the panel even when pinned and hands the focus back.
void hide_panel(App& app, const CommandArgs& args, ReplyChannel& reply);
void set_pinned(App& app, const CommandArgs& args, ReplyChannel& reply);
// Always `[]` here: no desktop setting limits what the program can do.
void desktop_limits(App& app, const CommandArgs& args, ReplyChannel& reply);
// Always `true` here: synthesised input needs no permission on this desktop.
void accessibility_status(App& app, const CommandArgs& args, ReplyChannel& reply);

}  // namespace tessary
