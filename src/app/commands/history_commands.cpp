#include "app/commands/history_commands.h"

#include <set>

#include "base/text.h"
#include "clipboard/write_clipboard.h"
#include "history/store.h"
#include "app/commands/command_reply.h"
#include "app/paste/clip_write.h"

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

void delete_clip(App& app, const CommandArgs& args, ReplyChannel& reply) {
  HistoryStore& store = *app.state().store;
  auto id = args.clip_id("id");
  if (!id) return reply.reject(id.error());
  const Status removed = remove_clip(store, *id);
  // A deleted clip is not left on the clipboard by us either.
  const bool gone = !find_clip(store, *id);
  withdraw_served_clip(app.state(), app.platform(), [&](std::uint64_t served) { return gone && served == *id; });
  // Also when nothing had that id: the page then holds the true list again.
  emit_history(store, app.emitter());
  if (!removed) return reply.reject(removed.error());
  reply_null(reply);
}

void clear_history(App& app, const CommandArgs&, ReplyChannel& reply) {
  HistoryStore& store = *app.state().store;
  const Status cleared = clear_clips(store);
  std::set<std::uint64_t> left;
  {
    auto list = store.history.lock();
    for (const Clip& clip : *list) left.insert(clip.id);
  }
  withdraw_served_clip(app.state(), app.platform(), [&](std::uint64_t served) { return !left.count(served); });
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
