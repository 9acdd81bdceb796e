#pragma once
// An application's icon as pixels: the icon its desktop entry's Icon names,
// looked up in the icon themes (the current theme, then GTK's default and
// hicolor, each with the themes it inherits from, then the icon and pixmap
// folders) and read by gdk-pixbuf, so SVG (through librsvg's loader) and
// every other format it knows are rendered.
//
// Safe on any thread: the themes' index files are read here, by the icon
// theme rules, and no GTK object is made (GTK belongs to the UI thread);
// gdk-pixbuf only reads the file found.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/processes.h"

namespace tessary::x11 {

// The size asked of the theme: the icon is rendered at it when scalable,
// else the nearest size there is comes back.
inline constexpr int kIconLookupSize = 64;

// The file of a theme icon: in a folder of the theme made for the lookup
// size, else in its folder of the nearest size. `icon` is a name (an
// extension is dropped); `theme` empty: none but GTK's default and hicolor.
std::optional<std::filesystem::path> find_icon_file(const std::string& icon,
                                                    const std::vector<std::filesystem::path>& data_dirs,
                                                    const std::string& theme);

// `icon` is a theme name (an extension is dropped) or an absolute path, which
// is read as it is, scaled down to fit the lookup size. `theme` empty: GTK's
// default theme. Rows top to bottom, blue, green, red, alpha.
std::optional<platform::IconPixels> load_app_icon(const std::string& icon,
                                                  const std::vector<std::filesystem::path>& data_dirs,
                                                  const std::string& theme);

// The icon theme the user chose for GTK programs; empty before GTK is up.
// UI thread only.
std::string current_icon_theme();

}  // namespace tessary::x11
