#include "history/images/image_clips.h"

#include <string>
#include <system_error>

#include "base/clock.h"
#include "base/text.h"
#include "history/images/image_hash.h"
#include "imaging/png_encode.h"
#include "imaging/resample.h"

namespace tessary {
namespace {

namespace fs = std::filesystem;

std::optional<uint64_t> file_length(const fs::path& path) {
  std::error_code ec;
  const uintmax_t size = fs::file_size(path, ec);  // follows links
  if (ec) return std::nullopt;
  return static_cast<uint64_t>(size);
}

// The last path component, when there is one that names a file.
std::optional<std::string> final_name(const fs::path& path) {
  const fs::path name = path.filename();
  if (name.empty() || name == "." || name == "..") return std::nullopt;
  return sanitize_utf8(name.native());
}

}  // namespace

fs::path full_image_path(const fs::path& images_dir, uint64_t id) { return images_dir / (std::to_string(id) + ".png"); }

fs::path thumb_path(const fs::path& images_dir, uint64_t id) {
  return images_dir / (std::to_string(id) + "-thumb.png");
}

fs::path link_image_path(const fs::path& images_dir, uint64_t id) {
  return images_dir / (std::to_string(id) + "-link.png");
}

std::string image_clip_text(uint32_t width, uint32_t height) {
  return "Image (" + std::to_string(width) + "\u00d7" + std::to_string(height) + ")";
}

std::optional<uint64_t> image_metadata_fallback(const std::optional<uint64_t>& source_size,
                                                const HistoryStore& store, uint64_t id) {
  if (source_size) return source_size;
  return file_length(full_image_path(store.images_dir, id));
}

Result<std::optional<Clip>> add_image(HistoryStore& store, const RgbaImage& image,
                                      const std::optional<fs::path>& source_file,
                                      const std::optional<SourceApp>& source, uint64_t limit) {
  const uint64_t hash = image_hash(image.rgba);
  if (move_to_front(store, [hash](const Clip& clip) { return clip.image_hash == hash; }))
    return std::optional<Clip>{};

  Clip clip;
  clip.kind = ClipKind::image;
  std::optional<std::string> name = source_file ? final_name(*source_file) : std::nullopt;
  clip.text = name ? std::move(*name) : image_clip_text(image.width, image.height);
  if (source) {
    clip.source_app = source->name;
    clip.source_bundle = source->bundle;
  }
  clip.copied_at = now_ms();
  clip.id = store.take_id();

  if (Status saved = save_png(image, full_image_path(store.images_dir, clip.id)); !saved) return Error{saved.error()};
  const RgbaImage thumb = fit_within(image, kThumbWidth, kThumbHeight);
  if (Status saved = save_png(thumb, thumb_path(store.images_dir, clip.id)); !saved) return Error{saved.error()};

  clip.width = image.width;
  clip.height = image.height;
  clip.byte_size = image_metadata_fallback(source_file ? file_length(*source_file) : std::nullopt, store, clip.id);
  if (source_file) clip.file_paths.push_back(sanitize_utf8(source_file->native()));
  clip.image_hash = hash;
  return std::optional<Clip>{insert_clip(store, std::move(clip), RichContent{}, limit)};
}

}  // namespace tessary
