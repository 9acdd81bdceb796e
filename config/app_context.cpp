#include "app_context.h"

#include <spng.h>

#include <cstddef>

#include "permission_tables.h"

namespace tessary::config {

extern const shell::PageFile kPageFiles[];
extern const std::size_t kPageFileCount;
extern const std::uint8_t* const kWindowIconPng;
extern const std::size_t kWindowIconPng_size;
extern const std::uint8_t* const kTrayIconPng;
extern const std::size_t kTrayIconPng_size;
extern const char* const kUpdateEndpoint;
extern const char* const kUpdatePubkey;

namespace {

std::optional<shell::RgbaImage> decode_png(const std::uint8_t* data, std::size_t size) {
  spng_ctx* ctx = spng_ctx_new(0);
  if (!ctx) return std::nullopt;
  std::optional<shell::RgbaImage> out;
  spng_ihdr ihdr{};
  std::size_t need = 0;
  if (spng_set_png_buffer(ctx, data, size) == 0 && spng_get_ihdr(ctx, &ihdr) == 0 &&
      spng_decoded_image_size(ctx, SPNG_FMT_RGBA8, &need) == 0) {
    shell::RgbaImage img{ihdr.width, ihdr.height, std::vector<std::uint8_t>(need)};
    if (spng_decode_image(ctx, img.pixels.data(), need, SPNG_FMT_RGBA8, SPNG_DECODE_TRNS) == 0)
      out = std::move(img);
  }
  spng_ctx_free(ctx);
  return out;
}

shell::WindowConfig main_window() {
  shell::WindowConfig w;
  w.label = "main";
  w.create = true;
  w.url = "index.html";
  w.title = "Tessary";
  w.width = 440;
  w.height = 520;
  w.center = true;
  w.resizable = false;
  w.maximizable = w.minimizable = w.closable = true;
  w.fullscreen = w.maximized = false;
  w.visible = false;
  w.focus = true;
  w.focusable = true;
  w.decorations = false;
  w.transparent = true;
  w.always_on_top = true;
  w.always_on_bottom = false;
  w.visible_on_all_workspaces = true;
  w.content_protected = false;
  w.skip_taskbar = true;
  w.utility = true;
  return w;
}

}  // namespace

shell::AppConfig app_context() {
  shell::AppConfig c;
  c.identity = {"Tessary", TESSARY_VERSION,
                shell::SemVer{TESSARY_VERSION_MAJOR, TESSARY_VERSION_MINOR, TESSARY_VERSION_PATCH, "", ""},
                "com.morwick.tessary"};
  c.windows.push_back(main_window());
  c.plugins = nlohmann::json::object();
  // A build without an endpoint and key has no updater settings: no checks.
  if (*kUpdateEndpoint)
    c.plugins["updater"] = {{"endpoints", nlohmann::json::array({kUpdateEndpoint})}, {"pubkey", kUpdatePubkey}};
  c.page_files = std::span<const shell::PageFile>(kPageFiles, kPageFileCount);
  c.default_window_icon = decode_png(kWindowIconPng, kWindowIconPng_size);
  c.permissions = permission_tables();
  return c;
}

std::span<const std::uint8_t> tray_icon_png() { return {kTrayIconPng, kTrayIconPng_size}; }

}  // namespace tessary::config
