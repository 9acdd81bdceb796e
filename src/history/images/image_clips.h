#pragma once
// Image clips: recognising an image already in the history by its pixels,
// and otherwise writing "{id}.png" and "{id}-thumb.png" and inserting a clip.

#include <cstdint>
#include <filesystem>
#include <optional>

#include "base/result.h"
#include "history/clip.h"
#include "history/source_app.h"
#include "history/store.h"
#include "imaging/rgba_image.h"

namespace tessary {

inline constexpr uint32_t kThumbWidth = 240;
inline constexpr uint32_t kThumbHeight = 128;

std::filesystem::path full_image_path(const std::filesystem::path& images_dir, uint64_t id);
std::filesystem::path thumb_path(const std::filesystem::path& images_dir, uint64_t id);
std::filesystem::path link_image_path(const std::filesystem::path& images_dir, uint64_t id);

// Writes the image as a PNG file, whole or not at all. Nothing when it is on
// disk; when the disk has no room, its PNG in memory for the caller to keep
// until there is; an error for any other failure.
Result<std::optional<WaitingImage>> write_png_file(const RgbaImage& image, const std::filesystem::path& path);
// The same, keeping a PNG the disk has no room for in the store until it has
// (`clip`: the clip the file belongs to, none for an application icon).
Status store_png_file(HistoryStore& store, const RgbaImage& image, const std::filesystem::path& path,
                      std::optional<uint64_t> clip);

// A new image clip; nothing when an image with the same pixels was already in
// the history (that clip moves to the front); or the text of the PNG write
// that failed (the id is used up then). Files the disk has no room for wait
// in memory, and the clip's row with them. `kept_as`, when given, is set
// to the id of the clip that holds the image now, new or moved.
Result<std::optional<Clip>> add_image(HistoryStore& store, const RgbaImage& image,
                                      const std::optional<std::filesystem::path>& source_file,
                                      const std::optional<SourceApp>& source, uint64_t limit,
                                      uint64_t* kept_as = nullptr);

// The byte size for an image clip: the source file's when it could be read,
// else that of the clip's "{id}.png", else none.
std::optional<uint64_t> image_metadata_fallback(const std::optional<uint64_t>& source_size,
                                                const HistoryStore& store, uint64_t id);

// "Image (1920×1080)".
std::string image_clip_text(uint32_t width, uint32_t height);

}  // namespace tessary
