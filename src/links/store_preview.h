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

// The most pixels a preview image is decoded to: 8 megapixels (32 MiB of
// RGBA), a 4K picture. It is shown a few hundred pixels wide, and a small
// file may name a huge size (16384 x 16384 in 1 MB). A larger PNG, GIF,
// WebP, BMP or TIFF is refused from its header, which costs nothing and
// leaves the clip its title; a larger JPEG is decoded reduced by the codec,
// as cheap as the small one it becomes, so camera photos keep their
// preview.
inline constexpr std::uint64_t kLinkImageMaxPixels = 8u << 20;

// Does nothing when the preview has neither a title nor image bytes. The clip
// may be gone by now: then only the image file is written and the history
// is sent unchanged.
void store_link_preview(HistoryStore& store, Emitter& emitter, std::uint64_t id, const LinkPreview& preview);

}  // namespace tessary
