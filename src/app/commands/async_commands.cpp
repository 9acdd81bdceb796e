/*
 * Starts the two commands that answer later, as work on the shared task runtime. paste_clip runs
 * as an asio coroutine that reads its arguments, awaits the paste and replies. open_settings runs
 * as a plain spawned job that calls open_settings with the parsed arguments.
 */
#include "app/commands/async_commands.h"

#include <exception>

#include <asio/co_spawn.hpp>

#include "app/commands/command_args.h"
#include "app/commands/command_reply.h"
#include "app/commands/settings_commands.h"
#include "app/paste/paste_clip.h"

namespace tessary {

namespace {

// Each failure rejects and returns before any later step, so the call gets one answer; an absent
// action reads as no action.
asio::awaitable<void> paste_clip_task(App& app, CommandInvoke invoke) {
  const CommandArgs args(invoke.command, invoke.args_json);
  auto id = args.clip_id("id");
  if (!id) {
    invoke.reply->reject(id.error());
    co_return;
  }
  auto action = args.optional_text("action");
  if (!action) {
    invoke.reply->reject(action.error());
    co_return;
  }
  Status pasted = co_await paste_clip(app, *id, paste_action(*action));
  if (!pasted) {
    invoke.reply->reject(pasted.error());
    co_return;
  }
  reply_null(*invoke.reply);
}

}  // namespace

void start_paste_clip(App& app, CommandInvoke invoke) {
  // The reply pointer is copied before invoke moves into the coroutine, so the completion handler
  // can still reject when the coroutine ends by an exception.
  std::shared_ptr<ReplyChannel> reply = invoke.reply;
  asio::co_spawn(app.runtime().executor(), paste_clip_task(app, std::move(invoke)),
                 [reply](std::exception_ptr failure) {
                   // A null exception means the coroutine finished and has already answered.
                   if (!failure) return;
                   try {
                     std::rethrow_exception(failure);
                   } catch (const std::exception& e) {
                     reply->reject(std::string("paste failed: ") + e.what());
                   } catch (...) {
                     reply->reject("paste failed");
                   }
                 });
}

void start_open_settings(App& app, CommandInvoke invoke) {
  // Captures app by reference, so the App must outlive the task; the invocation is moved in whole.
  app.runtime().spawn([&app, invoke = std::move(invoke)] {
    open_settings(app, CommandArgs(invoke.command, invoke.args_json), *invoke.reply);
  });
}

}  // namespace tessary
