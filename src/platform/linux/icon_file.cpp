/*
 * Finds and loads an application's icon much as GTK does. It reads each theme's index.theme to
 * learn its folders, first looks for a folder made for kIconLookupSize and then for the nearest
 * one, and walks inherited themes, Adwaita and hicolor in turn. After that it tries the unthemed
 * icons and pixmaps folders. The chosen file is loaded with gdk-pixbuf and copied into BGRA
 * pixels.
 */
#include "platform/linux/icon_file.h"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtk/gtk.h>

#include <climits>
#include <cstdlib>
#include <memory>
#include <set>
#include <system_error>

namespace tessary::x11 {
namespace fs = std::filesystem;

namespace {

// GPtr releases the reference when it goes out of scope. Loaders return null when they fail, so
// null is allowed.
template <typename T>
struct GObjectUnref {
  void operator()(T* p) const {
    if (p) g_object_unref(p);
  }
};
template <typename T>
using GPtr = std::unique_ptr<T, GObjectUnref<T>>;

struct KeyFileFree {
  void operator()(GKeyFile* k) const { g_key_file_free(k); }
};

// This is the order tried inside each folder: a PNG wins over an SVG or XPM of the same name.
constexpr const char* kExtensions[] = {".png", ".svg", ".xpm"};

// One folder of a theme, as its index.theme describes it.
struct ThemeFolder {
  std::string name;
  // A folder whose Type is missing or unknown stays a threshold folder.
  enum class Kind { kFixed, kScaled, kThreshold } kind = Kind::kThreshold;
  int size = 0;
  int min_size = 0;
  int max_size = 0;
  int threshold = 2;
  int scale = 1;

  // Only unscaled folders match. A threshold folder of Size 48 with Threshold 2 matches any size
  // from 46 to 50.
  bool matches(int wanted) const {
    if (scale != 1) return false;
    switch (kind) {
      case Kind::kFixed: return size == wanted;
      case Kind::kScaled: return min_size <= wanted && wanted <= max_size;
      case Kind::kThreshold: return size - threshold <= wanted && wanted <= size + threshold;
    }
    return false;
  }
  // For a fixed folder the distance is |Size×Scale − wanted|: Size 32 for 48 gives 16. For the
  // other kinds it is 0 inside low×Scale..high×Scale; outside, it is measured from MinSize below
  // or MaxSize above, times Scale, and read_theme defaults both of these to Size.
  int distance(int wanted) const {
    switch (kind) {
      case Kind::kFixed: return std::abs(size * scale - wanted);
      case Kind::kScaled:
      case Kind::kThreshold: {
        const int low = kind == Kind::kScaled ? min_size : size - threshold;
        const int high = kind == Kind::kScaled ? max_size : size + threshold;
        if (wanted < low * scale) return min_size * scale - wanted;
        if (wanted > high * scale) return wanted - max_size * scale;
        return 0;
      }
    }
    return INT_MAX;
  }
};

struct Theme {
  std::vector<ThemeFolder> folders;
  std::vector<std::string> parents;
};

// A key that is missing or not a number gives the fallback; the GError is freed.
int integer(GKeyFile* file, const char* group, const char* key, int fallback) {
  GError* e = nullptr;
  const int value = g_key_file_get_integer(file, group, key, &e);
  if (!e) return value;
  g_error_free(e);
  return fallback;
}

// Empty items, such as one after a trailing comma, are dropped. A missing key gives an empty list.
std::vector<std::string> list(GKeyFile* file, const char* group, const char* key) {
  std::vector<std::string> out;
  gchar** items = g_key_file_get_string_list(file, group, key, nullptr, nullptr);
  for (gchar** i = items; i && *i; ++i)
    if (**i) out.emplace_back(*i);
  g_strfreev(items);
  return out;
}

// The first index.theme of the theme in the icon folders; its folders are
// then looked for in every icon folder.
std::optional<Theme> read_theme(const std::string& name, const std::vector<fs::path>& bases) {
  for (const fs::path& base : bases) {
    std::unique_ptr<GKeyFile, KeyFileFree> file(g_key_file_new());
    // index.theme separates its lists with commas, not GKeyFile's default semicolon.
    g_key_file_set_list_separator(file.get(), ',');
    if (!g_key_file_load_from_file(file.get(), (base / name / "index.theme").c_str(), G_KEY_FILE_NONE, nullptr))
      continue;
    Theme theme;
    theme.parents = list(file.get(), "Icon Theme", "Inherits");
    for (const char* key : {"Directories", "ScaledDirectories"}) {
      for (const std::string& folder : list(file.get(), "Icon Theme", key)) {
        const char* group = folder.c_str();
        ThemeFolder f;
        f.name = folder;
        f.size = integer(file.get(), group, "Size", 0);
        // A folder with no Size, or a Size that is not positive, is left out.
        if (f.size <= 0) continue;
        f.scale = integer(file.get(), group, "Scale", 1);
        f.min_size = integer(file.get(), group, "MinSize", f.size);
        f.max_size = integer(file.get(), group, "MaxSize", f.size);
        f.threshold = integer(file.get(), group, "Threshold", 2);
        gchar* type = g_key_file_get_string(file.get(), group, "Type", nullptr);
        if (g_strcmp0(type, "Fixed") == 0) f.kind = ThemeFolder::Kind::kFixed;
        else if (g_strcmp0(type, "Scalable") == 0) f.kind = ThemeFolder::Kind::kScaled;
        g_free(type);
        theme.folders.push_back(std::move(f));
      }
    }
    // Only the first base with a readable index.theme is used.
    return theme;
  }
  return std::nullopt;
}

// The error-code form makes an unreadable path count as no file instead of throwing.
bool is_file(const fs::path& path) {
  std::error_code ec;
  return fs::is_regular_file(path, ec);
}

// The icon in one theme: a folder made for the size, else the nearest one.
// Themes list many folders that no icon folder has (hicolor some 650): the
// ones there are found once.
std::optional<fs::path> in_theme(const Theme& theme, const std::string& theme_name, const std::string& icon,
                                 const std::vector<fs::path>& bases) {
  // Each folder is paired with every base where it exists, in folder order and then base order.
  std::vector<std::pair<const ThemeFolder*, fs::path>> present;
  std::error_code ec;
  for (const ThemeFolder& f : theme.folders)
    for (const fs::path& base : bases)
      if (fs::path dir = base / theme_name / f.name; fs::is_directory(dir, ec)) present.emplace_back(&f, dir);

  // First pass: the first matching folder that holds the icon in any extension wins.
  for (const auto& [folder, dir] : present) {
    if (!folder->matches(kIconLookupSize)) continue;
    for (const char* ext : kExtensions)
      if (fs::path p = dir / (icon + ext); is_file(p)) return p;
  }
  std::optional<fs::path> nearest;
  int best = INT_MAX;
  // Second pass: only a strictly smaller distance replaces the best, so ties keep the earlier
  // folder, and folders no nearer than the best are never probed.
  for (const auto& [folder, dir] : present) {
    const int d = folder->distance(kIconLookupSize);
    if (d >= best) continue;
    for (const char* ext : kExtensions)
      if (fs::path p = dir / (icon + ext); is_file(p)) {
        nearest = p;
        best = d;
        break;
      }
  }
  return nearest;
}

// The theme, then the themes it inherits from, each once.
std::optional<fs::path> in_theme_tree(const std::string& theme_name, const std::string& icon,
                                      const std::vector<fs::path>& bases, std::set<std::string>& seen) {
  // The set is shared by all lookups of one find_icon_file call. This stops inheritance cycles,
  // and hicolor reached through the user's theme is not searched again at the end.
  if (!seen.insert(theme_name).second) return std::nullopt;
  auto theme = read_theme(theme_name, bases);
  if (!theme) return std::nullopt;
  if (auto p = in_theme(*theme, theme_name, icon, bases)) return p;
  for (const std::string& parent : theme->parents)
    if (auto p = in_theme_tree(parent, icon, bases, seen)) return p;
  return std::nullopt;
}

// Only 8-bit RGB images with at least 3 channels, or 4 with alpha, are accepted. Rows are read at
// their rowstride, red and blue are swapped, and pixels without alpha get 255: the RGB pixel
// (10,20,30) becomes 30,20,10,255.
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

// The image's size is read first. Only an image larger than kIconLookupSize in either dimension is
// scaled down to fit, keeping its proportions; smaller ones load at their own size.
GPtr<GdkPixbuf> load_file(const fs::path& path) {
  int width = 0, height = 0;
  if (!gdk_pixbuf_get_file_info(path.c_str(), &width, &height)) return nullptr;
  if (width > kIconLookupSize || height > kIconLookupSize)
    return GPtr<GdkPixbuf>(gdk_pixbuf_new_from_file_at_size(path.c_str(), kIconLookupSize, kIconLookupSize, nullptr));
  return GPtr<GdkPixbuf>(gdk_pixbuf_new_from_file(path.c_str(), nullptr));
}

// A vector icon is drawn at the size asked for, any other read as it is.
GPtr<GdkPixbuf> load_theme_file(const fs::path& path) {
  if (path.extension() == ".svg")
    return GPtr<GdkPixbuf>(gdk_pixbuf_new_from_file_at_size(path.c_str(), kIconLookupSize, kIconLookupSize, nullptr));
  return GPtr<GdkPixbuf>(gdk_pixbuf_new_from_file(path.c_str(), nullptr));
}

}  // namespace

std::optional<fs::path> find_icon_file(const std::string& icon, const std::vector<fs::path>& data_dirs,
                                       const std::string& theme_name) {
  // Names with a slash are not looked up in themes; load_app_icon loads absolute paths directly.
  if (icon.empty() || icon.find('/') != std::string::npos) return std::nullopt;
  std::string name = icon;
  // A known extension is stripped from the name: "firefox.png" becomes "firefox", while a bare
  // ".png" of only four characters is kept.
  for (const char* ext : kExtensions) {
    if (name.size() > 4 && name.compare(name.size() - 4, 4, ext) == 0) name.resize(name.size() - 4);
  }
  std::vector<fs::path> bases;
  // Themes are looked for in the icons subfolder of each data folder, in the order given.
  for (const fs::path& dir : data_dirs) bases.push_back(dir / "icons");
  std::set<std::string> seen;
  // As GTK looks: the user's theme, GTK's default theme, then hicolor.
  for (const std::string& theme : {theme_name, std::string("Adwaita"), std::string("hicolor")}) {
    // An empty user theme name is skipped, and the search goes on with Adwaita.
    if (theme.empty()) continue;
    if (auto p = in_theme_tree(theme, name, bases, seen)) return p;
  }
  // Icons outside any theme, in the icon and pixmap folders.
  for (const fs::path& dir : data_dirs)
    for (const char* folder : {"icons", "pixmaps"})
      for (const char* ext : kExtensions)
        if (fs::path p = dir / folder / (name + ext); is_file(p)) return p;
  return std::nullopt;
}

std::optional<platform::IconPixels> load_app_icon(const std::string& icon, const std::vector<fs::path>& data_dirs,
                                                  const std::string& theme_name) {
  if (icon.empty()) return std::nullopt;
  // An absolute path is loaded as it is. A failed load gives a null pixbuf, which to_bgra turns
  // into an absent result.
  if (icon.front() == '/') return to_bgra(load_file(icon).get());
  auto path = find_icon_file(icon, data_dirs, theme_name);
  if (!path) return std::nullopt;
  return to_bgra(load_theme_file(*path).get());
}

std::string current_icon_theme() {
  GtkSettings* settings = gtk_settings_get_default();
  // Without GTK's default settings there is no theme name, and the result is empty.
  if (!settings) return {};
  gchar* name = nullptr;
  g_object_get(settings, "gtk-icon-theme-name", &name, nullptr);
  std::string out = name ? name : "";
  // g_object_get hands back its own copy of the string, which is freed once it has been copied.
  g_free(name);
  return out;
}

}  // namespace tessary::x11
