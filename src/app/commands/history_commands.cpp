#include "app/commands/history_commands.h"

#include <functional>
#include <optional>
#include <string>

#include "base/text.h"
#include "clipboard/write_clipboard.h"
#include "history/store.h"
#include "app/commands/command_reply.h"
#include "app/paste/clip_write.h"
#include "state/log.h"

namespace tessary {

void get_history(App& app, const CommandArgs&, ReplyChannel& reply) {
  HistoryStore& store = *app.state().store;
  reply.resolve(serialize_clips(history_view(store)));
}

void get_clip_text(App& app, const CommandArgs& args, ReplyChannel& reply) {
  HistoryStore& store = *app.state().store;
  auto id = args.clip_id("id");
  if (!id) return reply.reject(id.error());
  const std::optional<Clip> clip = find_clip(store, *id);
  if (!clip) return reply_null(reply);
  std::string json;
  append_json_string(json, clip->text);
  reply.resolve(std::move(json));
}

namespace {

// A clip put back on the clipboard goes from there with the clip. Giving the
// clipboard up waits behind a paste and on the X server, so it runs after
// the panel has its answer; `removed` is asked then.
void withdraw_later(App& app, std::string how, std::function<bool(std::uint64_t)> removed) {
  app.runtime().spawn_ordered(
      [state = app.try_state(), platform = app.platform(), how = std::move(how), removed = std::move(removed)] {
        const std::optional<Withdrawal> tried = withdraw_served_clip(*state, platform, removed);
        if (!tried) return;
        const std::string clip = "clip " + std::to_string(tried->clip_id);
        if (tried->given_up) {
          log_line(clip + " taken off the clipboard after it was " + how);
        } else {
          log_line(clip + " not taken off the clipboard after it was " + how + ": " + tried->given_up.error());
        }
      });
}

}  // namespace

void delete_clip(App& app, const CommandArgs& args, ReplyChannel& reply) {
  HistoryStore& store = *app.state().store;
  auto id = args.clip_id("id");
  if (!id) return reply.reject(id.error());
  const Status removed = remove_clip(store, *id);
  // A deleted clip is not left on the clipboard by us either.
  if (!find_clip(store, *id)) {
    cancel_standby_clip(app.state(), app.platform(), [id = *id](std::uint64_t standby) { return standby == id; });
    withdraw_later(app, "deleted", [id = *id](std::uint64_t served) { return served == id; });
  }
  // Also when nothing had that id: the page then holds the true list again.
  emit_history(store, app.emitter());
  if (!removed) return reply.reject(removed.error());
  reply_null(reply);
}

void clear_history(App& app, const CommandArgs&, ReplyChannel& reply) {
  HistoryStore& store = *app.state().store;
  const Status cleared = clear_clips(store);
  // Its standby goes now: the clipboard's owner may quit any moment.
  cancel_standby_clip(app.state(), app.platform(),
                      [&store](std::uint64_t standby) { return !find_clip(store, standby); });
  // Whatever is in the list by then was copied after the clearing.
  withdraw_later(app, "cleared", [state = app.try_state()](std::uint64_t served) {
    return !find_clip(*state->store, served);
  });
  emit_history(store, app.emitter());
  if (!cleared) return reply.reject(cleared.error());
  reply_null(reply);
}

void copy_image_text(App& app, const CommandArgs& args, ReplyChannel& reply) {
  HistoryStore& store = *app.state().store;
  auto id = args.clip_id("id");
  if (!id) return reply.reject(id.error());
  const std::optional<Clip> clip = find_clip(store, *id);
  if (!clip || !clip->ocr_text) return reply.reject("No text was found in this image.");
  const platform::Platform& platform = app.platform();
  if (!write_clipboard(*platform.clipboard, *platform.sleeper, *clip->ocr_text, std::nullopt, std::nullopt)) {
    return reply.reject("Couldn't write to the clipboard.");
  }
  reply_null(reply);
}

}  // namespace tessary
