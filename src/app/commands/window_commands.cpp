/*
 * Command bodies for the panel and the desktop: hiding the panel, storing the pinned flag, and
 * fixed answers for the desktop limits and the accessibility status.
 */
#include "app/commands/window_commands.h"

#include "app/commands/command_reply.h"
#include "app/panel/panel_window.h"

namespace tessary {

void hide_panel(App& app, const CommandArgs&, ReplyChannel& reply) {
  AppState& state = app.state();
  std::optional<Focus> previous;
  {
    // The stored paste target is copied and cleared under one lock, so the focus handed back is
    // the one that was stored and the target is empty afterwards.
    auto target = state.paste_target.lock();
    previous = *target;
    target->reset();
  }
  hide_panel_and_refocus(app, previous, true);
  reply_null(reply);
}

void set_pinned(App& app, const CommandArgs& args, ReplyChannel& reply) {
  AppState& state = app.state();
  auto pinned = args.boolean("pinned");
  if (!pinned) return reply.reject(pinned.error());
  // Only stores the flag; the reply does not wait for anything to react to it.
  state.pinned.store(*pinned);
  reply_null(reply);
}

void desktop_limits(App&, const CommandArgs&, ReplyChannel& reply) { reply.resolve("[]"); }

void accessibility_status(App&, const CommandArgs& args, ReplyChannel& reply) {
  // Read only so that a call without it fails as it should.
  auto prompt = args.boolean("prompt");
  if (!prompt) return reply.reject(prompt.error());
  // The prompt value itself is never used; the answer is the same either way.
  reply.resolve("true");
}

}  // namespace tessary
