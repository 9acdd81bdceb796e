/*
 * Serves the page files built into the program. Lookup tries the path with several fallbacks,
 * decompression turns the Brotli data back into its recorded plain size, and the MIME type is
 * chosen from the file name's ending.
 */
#include "shell/page_files.h"

#include <brotli/decode.h>

namespace tessary::shell {
namespace {

const PageFile* exact(std::span<const PageFile> files, std::string_view key) {
  for (const auto& f : files)
    if (f.key == key) return &f;
  return nullptr;
}

}  // namespace

const PageFile* find_page_file(std::span<const PageFile> files, std::string_view path) {
  std::string p(path);
  // For "/settings" the order is "/settings", "/settings.html", "/settings/index.html", then
  // "/index.html", so any path that is not found gets the root index page.
  for (const std::string& key : {p, p + ".html", p + "/index.html", std::string("/index.html")})
    if (const auto* f = exact(files, key)) return f;
  return nullptr;
}

Result<std::string> decompress(const PageFile& file) {
  // The buffer is exactly `plain_size` bytes long; output of any other length is treated as
  // failure.
  std::string out(file.plain_size, '\0');
  std::size_t size = out.size();
  auto rc = BrotliDecoderDecompress(file.size, file.data, &size, reinterpret_cast<std::uint8_t*>(out.data()));
  if (rc != BROTLI_DECODER_RESULT_SUCCESS || size != file.plain_size)
    return error("page file " + std::string(file.key) + " does not decompress");
  return out;
}

std::string_view page_mime_type(std::string_view key) {
  auto ends = [&](std::string_view s) { return key.ends_with(s); };
  if (ends(".html")) return "text/html";
  if (ends(".js") || ends(".mjs")) return "text/javascript";
  if (ends(".css")) return "text/css";
  if (ends(".svg")) return "image/svg+xml";
  if (ends(".png")) return "image/png";
  if (ends(".json")) return "application/json";
  if (ends(".woff2")) return "font/woff2";
  if (ends(".ico")) return "image/x-icon";
  // Any ending not listed above is served as generic binary data.
  return "application/octet-stream";
}

}  // namespace tessary::shell
