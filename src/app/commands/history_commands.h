#pragma once
// Commands over the history list.

#include "app/app.h"
#include "app/commands/command_args.h"
#include "app/commands/invoke.h"

namespace tessary {

void get_history(App& app, const CommandArgs& args, ReplyChannel& reply);
void get_clip_text(App& app, const CommandArgs& args, ReplyChannel& reply);
void delete_clip(App& app, const CommandArgs& args, ReplyChannel& reply);
void clear_history(App& app, const CommandArgs& args, ReplyChannel& reply);
// Puts an image clip's recognised text on the clipboard as an ordinary copy,
// which the watcher then records like any other.
void copy_image_text(App& app, const CommandArgs& args, ReplyChannel& reply);

}  // namespace tessary
