#pragma once
// The page's files, compiled into the program as Brotli streams and served
// under the application's own scheme.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "base/result.h"

namespace tessary::shell {

struct PageFile {
  std::string_view key;  // the request path, e.g. "/index.html"
  const std::uint8_t* data;
  std::size_t size;        // stored (compressed) bytes
  std::size_t plain_size;  // bytes after decompression
};

// The first file among `path`, `path` + ".html", `path` + "/index.html" and
// "/index.html"; nullptr when not even the entry document exists.
const PageFile* find_page_file(std::span<const PageFile> files, std::string_view path);

Result<std::string> decompress(const PageFile& file);

// The Content-Type for a page file, by its extension.
std::string_view page_mime_type(std::string_view key);

}  // namespace tessary::shell
