#include "platform/linux/icon_file.h"

#include <gtk/gtk.h>

#include <memory>

namespace tessary::x11 {
namespace fs = std::filesystem;

namespace {

template <typename T>
struct GObjectUnref {
  void operator()(T* p) const {
    if (p) g_object_unref(p);
  }
};
template <typename T>
using GPtr = std::unique_ptr<T, GObjectUnref<T>>;

std::optional<platform::IconPixels> to_bgra(GdkPixbuf* pixbuf) {
  if (!pixbuf || gdk_pixbuf_get_colorspace(pixbuf) != GDK_COLORSPACE_RGB ||
      gdk_pixbuf_get_bits_per_sample(pixbuf) != 8)
    return std::nullopt;
  const int width = gdk_pixbuf_get_width(pixbuf);
  const int height = gdk_pixbuf_get_height(pixbuf);
  const int channels = gdk_pixbuf_get_n_channels(pixbuf);
  const int stride = gdk_pixbuf_get_rowstride(pixbuf);
  const bool alpha = gdk_pixbuf_get_has_alpha(pixbuf);
  if (width <= 0 || height <= 0 || channels < (alpha ? 4 : 3)) return std::nullopt;
  const guchar* pixels = gdk_pixbuf_read_pixels(pixbuf);
  platform::IconPixels out{static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height), {}};
  out.bgra.resize(std::size_t(width) * std::size_t(height) * 4);
  std::size_t o = 0;
  for (int y = 0; y < height; ++y) {
    const guchar* row = pixels + std::ptrdiff_t(y) * stride;
    for (int x = 0; x < width; ++x, o += 4) {
      const guchar* p = row + std::ptrdiff_t(x) * channels;
      out.bgra[o] = p[2];
      out.bgra[o + 1] = p[1];
      out.bgra[o + 2] = p[0];
      out.bgra[o + 3] = alpha ? p[3] : 255;
    }
  }
  return out;
}

GPtr<GdkPixbuf> load_file(const fs::path& path) {
  int width = 0, height = 0;
  if (!gdk_pixbuf_get_file_info(path.c_str(), &width, &height)) return nullptr;
  if (width > kIconLookupSize || height > kIconLookupSize)
    return GPtr<GdkPixbuf>(gdk_pixbuf_new_from_file_at_size(path.c_str(), kIconLookupSize, kIconLookupSize, nullptr));
  return GPtr<GdkPixbuf>(gdk_pixbuf_new_from_file(path.c_str(), nullptr));
}

}  // namespace

std::optional<platform::IconPixels> load_app_icon(const std::string& icon, const std::vector<fs::path>& data_dirs,
                                                  const std::string& theme_name) {
  if (icon.empty()) return std::nullopt;
  if (icon.front() == '/') return to_bgra(load_file(icon).get());

  std::string name = icon;
  for (const char* ext : {".png", ".svg", ".xpm"}) {
    if (name.size() > 4 && name.compare(name.size() - 4, 4, ext) == 0) name.resize(name.size() - 4);
  }
  GPtr<GtkIconTheme> theme(gtk_icon_theme_new());
  std::vector<std::string> paths;
  for (const fs::path& dir : data_dirs) paths.push_back((dir / "icons").string());
  for (const fs::path& dir : data_dirs) paths.push_back((dir / "pixmaps").string());
  std::vector<const gchar*> path_ptrs;
  for (const std::string& p : paths) path_ptrs.push_back(p.c_str());
  gtk_icon_theme_set_search_path(theme.get(), path_ptrs.data(), static_cast<gint>(path_ptrs.size()));
  if (!theme_name.empty()) gtk_icon_theme_set_custom_theme(theme.get(), theme_name.c_str());

  GPtr<GtkIconInfo> info(gtk_icon_theme_lookup_icon(theme.get(), name.c_str(), kIconLookupSize, GtkIconLookupFlags(0)));
  if (!info) return std::nullopt;
  GPtr<GdkPixbuf> pixbuf(gtk_icon_info_load_icon(info.get(), nullptr));
  return to_bgra(pixbuf.get());
}

std::string current_icon_theme() {
  GtkSettings* settings = gtk_settings_get_default();
  if (!settings) return {};
  gchar* name = nullptr;
  g_object_get(settings, "gtk-icon-theme-name", &name, nullptr);
  std::string out = name ? name : "";
  g_free(name);
  return out;
}

}  // namespace tessary::x11
