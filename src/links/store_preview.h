#pragma once
// Writing a fetched preview into the history: the scaled image file, the
// clip's title and image flag, then the whole history to the page.

#include <cstdint>
#include <filesystem>

#include "base/emitter.h"
#include "history/images/image_clips.h"
#include "history/store.h"
#include "links/fetch_preview.h"

namespace tessary {

inline constexpr std::uint32_t kLinkImageMaxWidth = 800;
inline constexpr std::uint32_t kLinkImageMaxHeight = 420;

// Does nothing when the preview has neither a title nor image bytes. The clip
// may be gone by now: then only the image file is written and the history
// is sent unchanged.
void store_link_preview(HistoryStore& store, Emitter& emitter, std::uint64_t id, const LinkPreview& preview);

}  // namespace tessary
