#pragma once
// The answers of the `clipimg` scheme: thumbnails, full images, link preview
// images and application icons from the images and icons folders. A pure
// function of the store and the request path, so the shell only has to
// register it and copy the answer.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "history/store.h"

namespace tessary {

struct ClipImageResponse {
  int status = 404;
  std::vector<std::pair<std::string, std::string>> headers;  // empty on 404
  std::vector<uint8_t> body;
};

// `path` is the request URI's path; a query or fragment, if one is passed
// along, is ignored.
ClipImageResponse serve_clip_image(HistoryStore& store, std::string_view path);

// Path forms the handler accepts, exposed for their own tests.
// Digits with one optional leading "+", no overflow.
std::optional<uint64_t> parse_clip_id(std::string_view text);
// "%XX" escapes decoded as UTF-8 (invalid sequences become U+FFFD); a "%"
// without two hexadecimal digits stays as it is.
std::string percent_decode(std::string_view text);
std::string_view content_type_for(const std::filesystem::path& path);

// "{id}.png" when the clip is an image, none otherwise.
std::optional<std::filesystem::path> clip_image_path(uint64_t id, ClipKind kind, const HistoryStore& store);

}  // namespace tessary
