#include "app/commands/history_commands.h"

#include "base/text.h"
#include "clipboard/write_clipboard.h"
#include "history/store.h"
#include "app/commands/command_reply.h"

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
  remove_clip(store, *id);
  // Also when nothing had that id: the page then holds the true list again.
  emit_history(store, app.emitter());
  reply_null(reply);
}

void clear_history(App& app, const CommandArgs&, ReplyChannel& reply) {
  HistoryStore& store = *app.state().store;
  clear_clips(store);
  emit_history(store, app.emitter());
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
