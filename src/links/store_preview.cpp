/*
 * Decodes the fetched image within a pixel budget, fits it within 800 x 420 and writes it as a
 * PNG. The clip's title and image flag are then updated and the whole history is emitted.
 */
#include "links/store_preview.h"

#include <span>
#include <string>

#include "imaging/decode.h"
#include "imaging/resample.h"
#include "state/decode_gate.h"

namespace tessary {
namespace {

// Written, or waiting in the store for room on the disk.
bool write_link_image(HistoryStore& store, std::uint64_t id, const std::string& bytes) {
  const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
  // The permit is held until the function returns, so fitting and writing the image happen under
  // it as well.
  const CountingGate::Permit permit = decode_gate().enter();
  auto decoded = decode_image(std::span<const std::uint8_t>(data, bytes.size()),
                              DecodeBudget{kLinkImageMaxPixels, /*reduce_jpeg=*/true});
  // An image that cannot be decoded within the budget gives no image file.
  if (!decoded) return false;
  const RgbaImage fitted = fit_within(*decoded, kLinkImageMaxWidth, kLinkImageMaxHeight);
  return store_png_file(store, fitted, link_image_path(store.images_dir, id), id).ok();
}

}  // namespace

void store_link_preview(HistoryStore& store, Emitter& emitter, std::uint64_t id, const LinkPreview& preview) {
  if (!preview.title && !preview.image_bytes) return;
  LinkPreviewChange change;
  change.title = preview.title;
  // The image is written only when bytes were fetched. The flag is set only if decoding and
  // writing succeed, and the title is stored either way.
  change.image = preview.image_bytes && write_link_image(store, id, *preview.image_bytes);
  update_enrichment(store, id, change);
  emit_history(store, emitter);
}

}  // namespace tessary
