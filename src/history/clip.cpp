/*
 * Turns Clip values into JSON objects for the page and maps ClipKind to and from its stored text.
 * Each object is appended to one string reserved from a size estimate, so a whole list is built in
 * a single buffer. Strings go through append_json_string, and an absent optional becomes JSON
 * null. image_hash is never written.
 */
#include "history/clip.h"

#include <string>
#include <vector>

#include "base/text.h"
#include "history/store.h"

namespace tessary {
namespace {

// The presence flag is separate from the value, so callers pass value_or(0) and the 0 is written
// only when present.
void append_optional_number(std::string& out, bool present, std::uint64_t value) {
  if (present) {
    out += std::to_string(value);
  } else {
    out += "null";
  }
}

void append_optional_string(std::string& out, const std::optional<std::string>& value) {
  if (value) {
    append_json_string(out, *value);
  } else {
    out += "null";
  }
}

// Keys are fixed literals in a fixed order with no spaces; only values come from the clip.
void append_clip(std::string& out, const Clip& clip) {
  out += "{\"id\":";
  out += std::to_string(clip.id);
  out += ",\"kind\":\"";
  out += clip_kind_text(clip.kind);
  out += "\",\"text\":";
  append_json_string(out, clip.text);
  // Booleans are written as bare true or false, never null.
  out += clip.truncated ? ",\"truncated\":true" : ",\"truncated\":false";
  out += clip.rich ? ",\"rich\":true" : ",\"rich\":false";
  out += ",\"width\":";
  append_optional_number(out, clip.width.has_value(), clip.width.value_or(0));
  out += ",\"height\":";
  append_optional_number(out, clip.height.has_value(), clip.height.value_or(0));
  out += ",\"byteSize\":";
  append_optional_number(out, clip.byte_size.has_value(), clip.byte_size.value_or(0));
  out += ",\"filePaths\":[";
  for (std::size_t i = 0; i < clip.file_paths.size(); ++i) {
    if (i > 0) out += ',';
    append_json_string(out, clip.file_paths[i]);
  }
  out += "],\"sourceApp\":";
  append_optional_string(out, clip.source_app);
  out += ",\"sourceBundle\":";
  append_optional_string(out, clip.source_bundle);
  out += ",\"copiedAt\":";
  out += std::to_string(clip.copied_at);
  out += ",\"masked\":";
  append_optional_string(out, clip.masked);
  out += ",\"linkTitle\":";
  append_optional_string(out, clip.link_title);
  out += clip.link_image ? ",\"linkImage\":true" : ",\"linkImage\":false";
  out += ",\"ocrText\":";
  append_optional_string(out, clip.ocr_text);
  out += '}';
}

// Room for the fixed keys and a few numbers; the strings are added on top.
std::size_t estimated_json_size(const Clip& clip) {
  // 260 covers the fixed keys and numbers; each path adds 3 for its quotes and comma. The reserve
  // is only a hint: escapes that push a string past the estimate make the string grow as usual.
  std::size_t n = 260 + clip.text.size();
  for (const auto& p : clip.file_paths) n += p.size() + 3;
  for (const auto* s : {&clip.source_app, &clip.source_bundle, &clip.masked, &clip.link_title,
                        &clip.ocr_text}) {
    if (*s) n += (*s)->size();
  }
  return n;
}

}  // namespace

// A value outside the three cases also falls through to "text".
std::string_view clip_kind_text(ClipKind kind) {
  switch (kind) {
    case ClipKind::image: return "image";
    case ClipKind::file: return "file";
    case ClipKind::text: break;
  }
  return "text";
}

// The match is exact and case-sensitive: "Image" reads as a text clip.
ClipKind clip_kind_from_text(std::string_view text) {
  if (text == "image") return ClipKind::image;
  if (text == "file") return ClipKind::file;
  return ClipKind::text;
}

// A plain copy of every field.
Clip clone_clip(const Clip& clip) { return clip; }

std::string clip_json(const Clip& clip) {
  std::string out;
  out.reserve(estimated_json_size(clip));
  append_clip(out, clip);
  return out;
}

std::string serialize_clips(const std::vector<Clip>& clips) {
  // 2 for the brackets and 1 per clip for its comma.
  std::size_t size = 2;
  for (const auto& c : clips) size += estimated_json_size(c) + 1;
  std::string out;
  out.reserve(size);
  out += '[';
  // Commas go only between objects; an empty list gives "[]".
  for (std::size_t i = 0; i < clips.size(); ++i) {
    if (i > 0) out += ',';
    append_clip(out, clips[i]);
  }
  out += ']';
  return out;
}

}  // namespace tessary
