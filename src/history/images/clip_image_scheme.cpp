/*
 * Maps a `clipimg` request path to one file of the images or icons folder. It returns that file's
 * bytes with a content type and an hour of caching, or a 404 answer. serve_clip_image trims the
 * path and splits it into a kind and the rest. file_for picks the file by kind: for icons it
 * percent-decodes the rest, and for thumbnails, link images and full images it parses a clip id. A
 * full image is served only for a clip that is in the history and is an image.
 */
#include "history/images/clip_image_scheme.h"

#include <iterator>

#include "base/read_file.h"
#include "base/text.h"
#include "history/images/app_icons.h"
#include "history/images/image_clips.h"

namespace tessary {
namespace {

namespace fs = std::filesystem;

// Returns -1 for any character that is not a hexadecimal digit; upper and lower case are both
// accepted.
int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::optional<fs::path> file_for(HistoryStore& store, std::string_view kind, std::string_view rest) {
  // Any decoded text is accepted here, because app_icon_path keeps only letters, digits, ".", "_"
  // and "-" of it.
  if (kind == "icon") return app_icon_path(store, percent_decode(rest));
  const std::optional<uint64_t> id = parse_clip_id(rest);
  if (!id) return std::nullopt;
  if (kind == "thumb") return thumb_path(store.images_dir, *id);
  if (kind == "link") return link_image_path(store.images_dir, *id);
  if (kind == "full") {
    // Thumbnail and link paths are built from the id alone, but a full image needs the clip to
    // exist and to be an image.
    const std::optional<Clip> clip = find_clip(store, *id);
    if (!clip) return std::nullopt;
    return clip_image_path(clip->id, clip->kind, store);
  }
  return std::nullopt;
}

}  // namespace

std::optional<uint64_t> parse_clip_id(std::string_view text) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    const uint64_t digit = uint64_t(c - '0');
    // Checked before multiplying: value*10+digit overflows exactly when value exceeds (UINT64_MAX
    // - digit)/10, so "18446744073709551616" gives none.
    if (value > (UINT64_MAX - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  return value;
}

std::string percent_decode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    // The test i + 2 < size makes sure both digits exist, so a "%4" at the end or a "%zz" is
    // copied unchanged; "a%2Fb" decodes to "a/b".
    if (text[i] == '%' && i + 2 < text.size() && hex_value(text[i + 1]) >= 0 && hex_value(text[i + 2]) >= 0) {
      out += static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2]));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return sanitize_utf8(out);
}

std::string_view content_type_for(const fs::path& path) {
  const std::string ext = path.extension().string();
  if (ext == ".jpeg" || ext == ".jpg") return "image/jpeg";
  if (ext == ".webp") return "image/webp";
  if (ext == ".gif") return "image/gif";
  // Any other extension, including none, is served as PNG.
  return "image/png";
}

std::optional<fs::path> clip_image_path(uint64_t id, ClipKind kind, const HistoryStore& store) {
  if (kind != ClipKind::image) return std::nullopt;
  return full_image_path(store.images_dir, id);
}

ClipImageResponse serve_clip_image(HistoryStore& store, std::string_view path) {
  // For example, "/thumb/42?x=1" loses its query to become "/thumb/42", then its leading slash to
  // become "thumb/42", and splits into kind "thumb" and rest "42".
  if (const size_t end = path.find_first_of("?#"); end != std::string_view::npos) path = path.substr(0, end);
  while (!path.empty() && path.front() == '/') path.remove_prefix(1);
  const size_t slash = path.find('/');
  // A path with no slash after the leading ones has no kind to pick a file by, so it gets a 404.
  if (slash == std::string_view::npos) return {};

  const std::optional<fs::path> file = file_for(store, path.substr(0, slash), path.substr(slash + 1));
  if (!file) return {};
  Result<std::vector<uint8_t>> bytes = read_file_bytes(*file);
  // A file that is missing or cannot be read gets a 404 as well.
  if (!bytes) return {};
  ClipImageResponse response;
  response.status = 200;
  response.headers = {{"Content-Type", std::string(content_type_for(*file))}, {"Cache-Control", "max-age=3600"}};
  response.body = std::move(*bytes);
  return response;
}

}  // namespace tessary
