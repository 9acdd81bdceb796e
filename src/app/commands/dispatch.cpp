/*
 * Routes a page's command call by its exact name through a fixed table of fourteen entries. Each
 * entry carries either a synchronous handler or a task starter. Synchronous handlers get arguments
 * parsed here and answer before dispatch returns; task starters get the whole invocation and
 * answer later.
 */
#include "app/commands/dispatch.h"

#include <array>

#include "app/commands/async_commands.h"
#include "app/commands/command_args.h"
#include "app/commands/command_reply.h"
#include "app/commands/history_commands.h"
#include "app/commands/settings_commands.h"
#include "app/commands/window_commands.h"
#include "app/update/restart_app.h"

namespace tessary {

namespace {

using SyncCommand = void (*)(App&, const CommandArgs&, ReplyChannel&);
using TaskCommand = void (*)(App&, CommandInvoke);

struct Command {
  std::string_view name;
  SyncCommand run = nullptr;    // on the UI thread, inside dispatch_invoke
  TaskCommand start = nullptr;  // as a task that answers later
};

// reply_null runs only after restart_app comes back; otherwise the call gets no answer from here.
void restart_command(App& app, const CommandArgs&, ReplyChannel& reply) {
  // Returns only when installing the kept update failed.
  restart_app(app.update_services());
  reply_null(reply);
}

// Every entry sets exactly one of run and start; dispatch_invoke relies on this and calls run
// whenever start is null.
constexpr std::array<Command, 14> kCommands = {{
    {"get_history", get_history},
    {"get_clip_text", get_clip_text},
    {"delete_clip", delete_clip},
    {"clear_history", clear_history},
    {"paste_clip", nullptr, start_paste_clip},
    {"copy_image_text", copy_image_text},
    {"hide_panel", hide_panel},
    {"set_pinned", set_pinned},
    {"get_settings", get_settings},
    {"update_settings", update_settings},
    {"open_settings", nullptr, start_open_settings},
    {"desktop_limits", desktop_limits},
    {"accessibility_status", accessibility_status},
    {"restart_app", restart_command},
}};

// A linear scan over the fourteen entries; an unknown name gives nullptr.
const Command* find_command(std::string_view name) {
  // string_view equality compares the length first, then the bytes.
  for (const Command& command : kCommands) {
    if (command.name == name) return &command;
  }
  return nullptr;
}

}  // namespace

bool dispatch_invoke(App& app, CommandInvoke invoke) {
  const Command* command = find_command(invoke.command);
  if (!command) return false;
  if (command->start) {
    command->start(app, std::move(invoke));
    return true;
  }
  // Arguments are parsed here only for synchronous commands; task starters parse their own inside
  // the task.
  const CommandArgs args(invoke.command, invoke.args_json);
  command->run(app, args, *invoke.reply);
  return true;
}

std::string command_not_found_text(std::string_view name) {
  return "Command " + std::string(name) + " not found";
}

}  // namespace tessary
