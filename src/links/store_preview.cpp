#include "links/store_preview.h"

#include <span>
#include <string>

#include "imaging/decode.h"
#include "imaging/png_encode.h"
#include "imaging/resample.h"
#include "state/decode_gate.h"

namespace tessary {
namespace {

bool write_link_image(const std::string& bytes, const std::filesystem::path& path) {
  const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
  const CountingGate::Permit permit = decode_gate().enter();
  auto decoded = decode_image(std::span<const std::uint8_t>(data, bytes.size()),
                              DecodeBudget{kLinkImageMaxPixels, /*reduce_jpeg=*/true});
  if (!decoded) return false;
  const RgbaImage fitted = fit_within(*decoded, kLinkImageMaxWidth, kLinkImageMaxHeight);
  return save_png(fitted, path).ok();
}

}  // namespace

void store_link_preview(HistoryStore& store, Emitter& emitter, std::uint64_t id, const LinkPreview& preview) {
  if (!preview.title && !preview.image_bytes) return;
  LinkPreviewChange change;
  change.title = preview.title;
  change.image = preview.image_bytes && write_link_image(*preview.image_bytes, link_image_path(store.images_dir, id));
  update_enrichment(store, id, change);
  emit_history(store, emitter);
}

}  // namespace tessary
