/*
 * Tells the page the history after every store change, then starts enrichment for a newly created
 * clip by its kind: a link preview for a lone web address, text recognition on an image's stored
 * file.
 */
#include "capture/new_clip_dispatch.h"

#include <string>

#include "base/text.h"
#include "history/store.h"

namespace tessary {
namespace {

bool has_unicode_space(std::string_view text) {
  // Decodes scalar by scalar, so non-ASCII spaces such as U+00A0 count too.
  for (std::size_t i = 0; i < text.size();) {
    if (is_unicode_space(next_utf8(text, i))) return true;
  }
  return false;
}

}  // namespace

bool is_link_text(const Clip& clip) {
  const std::string_view text = clip.text;
  const bool web = text.starts_with("https://") || text.starts_with("http://");
  return web && !has_unicode_space(text) && !clip.masked;
}

void on_clip_added(CaptureContext& context, const std::optional<Clip>& added) {
  // Sent even when a clip was only moved, so the page shows the new order.
  emit_history(*context.state.store, context.emitter);
  if (!added) return;
  const Settings settings = settings_snapshot(context.state);
  switch (added->kind) {
    case ClipKind::text:
      if (settings.link_previews && is_link_text(*added) && context.start_link_preview) {
        context.start_link_preview(added->id, added->text);
      }
      break;
    case ClipKind::image:
      // Recognition reads the stored file named <id>.png, not pixels held in memory.
      if (settings.recognize_text && context.start_recognition) {
        context.start_recognition(
            context.state.store->images_dir / (std::to_string(added->id) + ".png"), added->id);
      }
      break;
    case ClipKind::file:
      break;
  }
}

}  // namespace tessary
