/*
 * Creates image clips and their PNG files. add_image hashes the pixels, and when a clip with that
 * hash exists it only moves that clip to the front. Otherwise it builds the clip, writes the full
 * image and then the thumbnail through write_png_file, and inserts the clip together with any PNGs
 * the disk had no room for. write_png_file sorts each write into written, waiting in memory, or
 * error, and store_png_file hands a waiting PNG to the store.
 */
#include "history/images/image_clips.h"

#include <string>
#include <system_error>

#include "base/clock.h"
#include "base/text.h"
#include "history/image_files.h"
#include "history/images/image_hash.h"
#include "imaging/png_encode.h"
#include "imaging/resample.h"

namespace tessary {
namespace {

namespace fs = std::filesystem;

std::optional<uint64_t> file_length(const fs::path& path) {
  std::error_code ec;
  // Any error, such as a missing file or no permission, gives none instead of a size.
  const uintmax_t size = fs::file_size(path, ec);  // follows links
  if (ec) return std::nullopt;
  return static_cast<uint64_t>(size);
}

// The last path component, when there is one that names a file.
std::optional<std::string> final_name(const fs::path& path) {
  const fs::path name = path.filename();
  // A path ending in a separator has an empty filename, and "." or ".." name no file, so none of
  // these gives a name.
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
  // A known source size wins even when the PNG on disk has a different length.
  if (source_size) return source_size;
  return file_length(full_image_path(store.images_dir, id));
}

Result<std::optional<WaitingImage>> write_png_file(const RgbaImage& image, const fs::path& path) {
  // The fill's own return value is ignored; the outcome of the write is read from `written`.
  const FileWrite written = write_image_file(path, [&image](ReplacingFile& file) { (void)write_png(image, file); });
  if (written.end == FileWriteEnd::written) return std::optional<WaitingImage>{};
  if (written.end == FileWriteEnd::failed) return error(written.error);
  // Reached only for no_room: the image is encoded again in memory so it can be written later, and
  // an encoding failure joins both messages into one error.
  Result<std::vector<uint8_t>> png = encode_png(image);
  if (!png) return error(written.error + "; " + png.error());
  return std::optional<WaitingImage>{WaitingImage{path, std::move(*png), written.error}};
}

Status store_png_file(HistoryStore& store, const RgbaImage& image, const fs::path& path, std::optional<uint64_t> clip) {
  Result<std::optional<WaitingImage>> written = write_png_file(image, path);
  if (!written) return Error{written.error()};
  // A waiting PNG goes to the store together with the refusal text that came with it.
  if (*written) keep_image_for_later(store, std::move(**written), clip);
  return {};
}

Result<std::optional<Clip>> add_image(HistoryStore& store, const RgbaImage& image,
                                      const std::optional<fs::path>& source_file,
                                      const std::optional<SourceApp>& source, uint64_t limit, uint64_t* kept_as) {
  const uint64_t hash = image_hash(image.rgba);
  // For duplicate pixels the existing clip moves to the front, and no id or file is used: none is
  // returned, with kept_as set to that clip's id.
  if (const auto moved = move_to_front(store, [hash](const Clip& clip) { return clip.image_hash == hash; })) {
    if (kept_as != nullptr) *kept_as = *moved;
    return std::optional<Clip>{};
  }

  Clip clip;
  clip.kind = ClipKind::image;
  std::optional<std::string> name = source_file ? final_name(*source_file) : std::nullopt;
  // The text is the source file's sanitised name when there is one, otherwise something like
  // "Image (800×600)".
  clip.text = name ? std::move(*name) : image_clip_text(image.width, image.height);
  if (source) {
    clip.source_app = source->name;
    clip.source_bundle = source->bundle;
  }
  clip.copied_at = now_ms();
  // The id is taken before any file is written, so a failed write below leaves it used up.
  clip.id = store.take_id();

  std::vector<WaitingImage> waiting;
  const fs::path full = full_image_path(store.images_dir, clip.id);
  Result<std::optional<WaitingImage>> full_written = write_png_file(image, full);
  // A failed full-image write returns before the thumbnail is tried, and nothing is inserted.
  if (!full_written) return Error{full_written.error()};
  if (*full_written) waiting.push_back(std::move(**full_written));

  const RgbaImage thumb = fit_within(image, kThumbWidth, kThumbHeight);
  const fs::path thumb_file = thumb_path(store.images_dir, clip.id);
  // When the full image is waiting, the thumbnail is only encoded, never written, and waits under
  // the same refusal text.
  if (!waiting.empty()) {
    // Waits with the image rather than lie on disk with nothing to show it.
    Result<std::vector<uint8_t>> png = encode_png(thumb);
    if (!png) return Error{thumb_file.string() + ": " + png.error()};
    waiting.push_back(WaitingImage{thumb_file, std::move(*png), waiting.front().refusal});
  } else {
    Result<std::optional<WaitingImage>> thumb_written = write_png_file(thumb, thumb_file);
    if (!thumb_written) return Error{thumb_written.error()};
    if (*thumb_written) waiting.push_back(std::move(**thumb_written));
  }

  clip.width = image.width;
  clip.height = image.height;
  std::optional<uint64_t> source_size = source_file ? file_length(*source_file) : std::nullopt;
  // With no readable source file, a waiting full PNG's size in memory stands for the missing file:
  // a pasted image whose 1200-byte PNG waits gets a byte_size of 1200.
  if (!source_size && !waiting.empty() && waiting.front().path == full) source_size = waiting.front().png.size();
  clip.byte_size = image_metadata_fallback(source_size, store, clip.id);
  if (source_file) clip.file_paths.push_back(sanitize_utf8(source_file->native()));
  clip.image_hash = hash;
  if (kept_as != nullptr) *kept_as = clip.id;
  // Rich content is empty for images; the waiting files are passed on so the store keeps them
  // together with the row.
  return std::optional<Clip>{insert_clip(store, std::move(clip), RichContent{}, limit, std::move(waiting))};
}

}  // namespace tessary
