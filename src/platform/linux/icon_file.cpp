#include "platform/linux/icon_file.h"

#include <spng.h>

#include <fstream>
#include <iterator>

namespace tessary::x11 {
namespace fs = std::filesystem;

std::optional<fs::path> find_icon_png(const std::string& icon, const std::vector<fs::path>& data_dirs) {
  if (icon.empty()) return std::nullopt;
  std::error_code ec;
  if (icon.front() == '/') {
    fs::path p(icon);
    if (p.extension() == ".png" && fs::is_regular_file(p, ec)) return p;
    return std::nullopt;
  }
  std::string name = icon;
  for (const char* ext : {".png", ".svg", ".xpm"}) {
    if (name.size() > 4 && name.compare(name.size() - 4, 4, ext) == 0) name.resize(name.size() - 4);
  }
  static const char* sizes[] = {"64x64", "72x72", "96x96", "128x128", "256x256", "512x512",
                                "48x48", "36x36", "32x32", "24x24",   "22x22",   "16x16"};
  for (const char* size : sizes) {
    for (const fs::path& dir : data_dirs) {
      fs::path p = dir / "icons/hicolor" / size / "apps" / (name + ".png");
      if (fs::is_regular_file(p, ec)) return p;
    }
  }
  for (const fs::path& dir : data_dirs) {
    fs::path p = dir / "pixmaps" / (name + ".png");
    if (fs::is_regular_file(p, ec)) return p;
  }
  fs::path p = fs::path("/usr/share/pixmaps") / (name + ".png");
  if (fs::is_regular_file(p, ec)) return p;
  return std::nullopt;
}

std::optional<platform::IconPixels> load_icon_pixels(const fs::path& png) {
  std::ifstream in(png, std::ios::binary);
  std::vector<unsigned char> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (data.empty()) return std::nullopt;
  spng_ctx* ctx = spng_ctx_new(0);
  if (ctx == nullptr) return std::nullopt;
  std::optional<platform::IconPixels> out;
  spng_set_image_limits(ctx, 4096, 4096);
  spng_ihdr ihdr{};
  size_t size = 0;
  if (spng_set_png_buffer(ctx, data.data(), data.size()) == 0 && spng_get_ihdr(ctx, &ihdr) == 0 &&
      spng_decoded_image_size(ctx, SPNG_FMT_RGBA8, &size) == 0) {
    platform::IconPixels px{ihdr.width, ihdr.height, std::vector<std::uint8_t>(size)};
    if (spng_decode_image(ctx, px.bgra.data(), size, SPNG_FMT_RGBA8, SPNG_DECODE_TRNS) == 0) {
      for (std::size_t i = 0; i + 3 < px.bgra.size(); i += 4) std::swap(px.bgra[i], px.bgra[i + 2]);
      out = std::move(px);
    }
  }
  spng_ctx_free(ctx);
  return out;
}

}  // namespace tessary::x11
