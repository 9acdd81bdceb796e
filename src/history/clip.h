#pragma once
// One history entry, its kind, and the rich content stored beside text clips.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessary {

enum class ClipKind { text = 0, image = 1, file = 2 };

std::string_view clip_kind_text(ClipKind kind);
// "image" and "file" read back as such; any other text is a text clip.
ClipKind clip_kind_from_text(std::string_view text);

struct Clip {
  std::uint64_t id = 0;
  ClipKind kind = ClipKind::text;
  std::string text;
  bool truncated = false;
  bool rich = false;
  std::optional<std::uint32_t> width;
  std::optional<std::uint32_t> height;
  std::optional<std::uint64_t> byte_size;
  std::vector<std::string> file_paths;
  std::optional<std::string> source_app;
  std::optional<std::string> source_bundle;
  std::uint64_t copied_at = 0;
  std::optional<std::string> masked;
  std::optional<std::string> link_title;
  bool link_image = false;
  std::optional<std::string> ocr_text;
  std::optional<std::uint64_t> image_hash;  // never sent to the page

  bool operator==(const Clip&) const = default;
};

// RTF bytes and HTML fragment of a text clip; kept only in the database.
struct RichContent {
  std::optional<std::string> rtf;
  std::optional<std::string> html;
};

}  // namespace tessary
