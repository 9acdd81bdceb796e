// Desktop entries, icons, process executables and XDG folders.

#include <gtest/gtest.h>
#include <spng.h>
#include <sys/stat.h>

#include "base/text.h"
#include "platform/linux/app_directory.h"
#include "platform/linux/desktop_entry.h"
#include "platform/linux/icon_file.h"
#include "platform/linux/keymap.h"
#include "platform/linux/linux_processes.h"
#include "platform/linux/xdg_folders.h"
#include "temp_dir.h"

namespace tessary::x11 {
namespace {

namespace fs = std::filesystem;
using tessary::testing::TempDir;

// The program is the first word of Exec: field codes after it are dropped, double quotes and
// backslash escapes are undone, and a leading env with its VAR=value words is skipped. An empty
// Exec gives an empty program.
TEST(DesktopEntry, ExecProgram) {
  struct Case {
    const char* exec;
    const char* program;
  } cases[] = {
      {"gedit %U", "gedit"},
      {"/usr/bin/app --flag %f", "/usr/bin/app"},
      {"\"/opt/My App/run\" %u", "/opt/My App/run"},
      {"env GDK_BACKEND=x11 LANG=C /opt/x/bin/x %F", "/opt/x/bin/x"},
      {"/opt/with\\ space/bin", "/opt/with space/bin"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(exec_program(c.exec), c.program) << c.exec;
}

// The later Desktop Action group must not override Name or Exec. exec keeps only the program, with
// %U dropped.
TEST(DesktopEntry, ReadsOnlyTheMainGroupOfApplications) {
  auto e = parse_desktop_entry(
      "# c\n[Desktop Entry]\nType=Application\nName=Text Editor\nName[de]=Texteditor\n"
      "Exec=gedit %U\nTryExec=gedit\nIcon=org.gnome.gedit\n"
      "[Desktop Action new]\nName=New Window\nExec=gedit --new-window\n");
  ASSERT_TRUE(e);
  EXPECT_EQ(e->name, "Text Editor");
  EXPECT_EQ(e->exec, "gedit");
  EXPECT_EQ(e->try_exec, "gedit");
  EXPECT_EQ(e->icon, "org.gnome.gedit");

  // A Type other than Application, Hidden=true, and keys outside any group header each give no
  // entry.
  EXPECT_FALSE(parse_desktop_entry("[Desktop Entry]\nType=Link\nName=x\nURL=http://x\n"));
  EXPECT_FALSE(parse_desktop_entry("[Desktop Entry]\nType=Application\nName=x\nExec=x\nHidden=true\n"));
  EXPECT_FALSE(parse_desktop_entry("Type=Application\nName=x\n"));
}

// AppDirectory takes data folders in priority order and a search path, here a directory symlink to
// bin.
TEST(AppDirectory, FindsByFileThenByNameAndHonoursOverrides) {
  TempDir t;
  fs::path bin = t.write("bin/editor", "#!/bin/sh\n").parent_path();
  fs::create_directory_symlink(bin, t.path() / "linkbin");
  t.write("local/applications/editor.desktop",
          "[Desktop Entry]\nType=Application\nName=My Editor\nExec=editor %f\nIcon=ed\n");
  t.write("system/applications/editor.desktop",
          "[Desktop Entry]\nType=Application\nName=System Editor\nExec=editor\n");
  t.write("system/applications/sub/viewer.desktop",
          "[Desktop Entry]\nType=Application\nName=Viewer\nExec=/nowhere/viewer %u\n");
  AppDirectory apps({t.path() / "local", t.path() / "system"}, (t.path() / "linkbin").string());

  // The full path of the script is matched against Exec's bare "editor", found through the search
  // path. The local folder comes first, so its entry wins.
  auto byfile = apps.find((bin / "editor").string());
  ASSERT_TRUE(byfile);
  EXPECT_EQ(byfile->name, "My Editor");  // the user's entry wins over the system's
  // No Exec path matches, so viewer.desktop is found by its file name, even in a subfolder and
  // with /nowhere/viewer as its Exec.
  auto byname = apps.find("/usr/lib/viewer/viewer");
  ASSERT_TRUE(byname);
  EXPECT_EQ(byname->name, "Viewer");
  EXPECT_FALSE(apps.find("/usr/bin/unknown"));

  // A new entry is seen without a restart.
  t.write("local/applications/zz.desktop", "[Desktop Entry]\nType=Application\nName=Late\nExec=/opt/late\n");
  // Moves the folder's time forward so it looks changed since the first scan, even when the write
  // fell within the same timestamp tick.
  fs::last_write_time(t.path() / "local/applications", fs::file_time_type::clock::now() + std::chrono::seconds(5));
  auto late = apps.find("/opt/late");
  ASSERT_TRUE(late);
  EXPECT_EQ(late->name, "Late");
}

// A w x h PNG whose first pixel is (10, 20, 30, 40) and the rest opaque white.
std::string png_file(std::uint32_t w, std::uint32_t h) {
  // The size is computed in size_t so that w * h * 4 cannot wrap in 32 bits. Every byte starts at
  // 255, and then the first pixel is overwritten.
  std::vector<std::uint8_t> rgba(std::size_t(w) * h * 4, 255);
  rgba[0] = 10, rgba[1] = 20, rgba[2] = 30, rgba[3] = 40;
  spng_ctx* ctx = spng_ctx_new(SPNG_CTX_ENCODER);
  spng_set_option(ctx, SPNG_ENCODE_TO_BUFFER, 1);
  spng_ihdr ihdr{};
  ihdr.width = w;
  ihdr.height = h;
  ihdr.bit_depth = 8;
  ihdr.color_type = SPNG_COLOR_TYPE_TRUECOLOR_ALPHA;
  spng_set_ihdr(ctx, &ihdr);
  spng_encode_image(ctx, rgba.data(), rgba.size(), SPNG_FMT_PNG, SPNG_ENCODE_FINALIZE);
  size_t len = 0;
  int err = 0;
  // spng allocates this buffer with malloc and hands it to the caller, hence the free after
  // copying it out.
  void* buf = spng_get_png_buffer(ctx, &len, &err);
  std::string out(static_cast<char*>(buf), len);
  free(buf);
  spng_ctx_free(ctx);
  return out;
}

constexpr const char* kRedSquareSvg =
    "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"16\" height=\"16\">"
    "<rect width=\"16\" height=\"16\" fill=\"#ff0000\"/></svg>";

// A theme of its own, above hicolor, with one fixed size.
void write_theme(const TempDir& t, const std::string& share, const std::string& name) {
  // The index declares a single fixed 48-pixel folder and inherits hicolor, so any other size
  // comes from hicolor.
  t.write(share + "/icons/" + name + "/index.theme",
          "[Icon Theme]\nName=" + name + "\nInherits=hicolor\nDirectories=48x48/apps\n\n"
          "[48x48/apps]\nSize=48\nType=Fixed\n");
}

TEST(IconFile, ThemeFirstThenHicolorAnyFormat) {
  TempDir t;
  write_theme(t, "share", "Tessary-Test");
  t.write("share/icons/Tessary-Test/48x48/apps/themed.png", png_file(48, 48));
  t.write("share/icons/hicolor/64x64/apps/themed.png", png_file(64, 64));
  t.write("share/icons/hicolor/scalable/apps/vector.svg", kRedSquareSvg);
  t.write("share/icons/hicolor/128x128/apps/large.png", png_file(128, 128));
  t.write("share/pixmaps/legacy.png", png_file(32, 32));
  // The system's folder last, as in every data-folder list: it holds the
  // hicolor theme's index, without which GTK knows no hicolor folder.
  std::vector<fs::path> dirs{t.path() / "share", "/usr/share"};

  struct Case {
    std::string icon;
    std::string theme;
    std::uint32_t width;  // 0: none found
  };
  // A width of 0 means no icon is expected. The other widths show which file won: 48 from the
  // theme, 64 from hicolor or an SVG rendered at 64, and 128 and 32 left at their own sizes.
  const Case cases[] = {
      {"themed", "Tessary-Test", 48},  // the current theme wins over a closer size in hicolor
      {"themed", "", 64},
      {"themed.png", "Tessary-Test", 48},
      {"vector", "Tessary-Test", 64},  // SVG only: rendered at the size asked for
      {"vector.svg", "", 64},
      {"large", "", 128},  // scaled later, by whoever stores it
      {"legacy", "", 32},
      {"missing", "Tessary-Test", 0},
      {"", "", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.icon + " / " + c.theme);
    auto px = load_app_icon(c.icon, dirs, c.theme);
    if (c.width == 0) {
      EXPECT_FALSE(px);
      continue;
    }
    ASSERT_TRUE(px);
    EXPECT_EQ(px->width, c.width);
    EXPECT_EQ(px->height, c.width);
    // A width of 48, for example, needs 48 × 48 × 4 = 9216 bytes.
    ASSERT_EQ(px->bgra.size(), std::size_t(c.width) * c.width * 4);
  }

  // Blue, green, red, alpha, from each format.
  auto png = load_app_icon("themed", dirs, "Tessary-Test");
  ASSERT_TRUE(png);
  // The first pixel was written as RGBA 10, 20, 30, 40, so in BGRA order it reads 30, 20, 10, 40.
  EXPECT_EQ((std::vector<int>{png->bgra[0], png->bgra[1], png->bgra[2], png->bgra[3]}),
            (std::vector<int>{30, 20, 10, 40}));
  auto svg = load_app_icon("vector", dirs, "");
  ASSERT_TRUE(svg);
  // (32 × 64 + 32) × 4 = 8320 is the byte offset of the pixel at row 32, column 32 of the 64 × 64
  // rendering. The opaque red square gives B 0, G 0, R 255, A 255 there.
  const std::size_t middle = (std::size_t(32) * 64 + 32) * 4;
  EXPECT_EQ((std::vector<int>{svg->bgra[middle], svg->bgra[middle + 1], svg->bgra[middle + 2], svg->bgra[middle + 3]}),
            (std::vector<int>{0, 0, 255, 255}));
}

// Within a theme a folder made for the size comes first (fixed, scalable,
// or within its threshold), else the one of the nearest size; a theme's
// parents come before hicolor.
TEST(IconFile, FolderForTheSizeThenTheNearestThenTheParents) {
  // The asked size is 64. "near" sits in the fixed folders 32 and 128, 32 and 64 away, so 32 wins.
  // The scalable folder spans 8 to 512 and so covers 64 outright. The 56 folder with threshold 8
  // covers 48 to 64, so it beats 128.
  TempDir t;
  t.write("share/icons/Sizes/index.theme",
          "[Icon Theme]\nName=Sizes\nInherits=hicolor\n"
          "Directories=32x32/apps,128x128/apps,scalable/apps,56x56/apps\n\n"
          "[32x32/apps]\nSize=32\nType=Fixed\n\n"
          "[128x128/apps]\nSize=128\nType=Fixed\n\n"
          "[scalable/apps]\nSize=128\nType=Scalable\nMinSize=8\nMaxSize=512\n\n"
          "[56x56/apps]\nSize=56\nThreshold=8\n");
  // Child has no folders of its own, so every lookup through it falls to its parent Sizes before
  // hicolor.
  t.write("share/icons/Child/index.theme", "[Icon Theme]\nName=Child\nInherits=Sizes\nDirectories=\n");
  for (const char* file : {"32x32/apps/near.png", "128x128/apps/near.png", "32x32/apps/scaled.png",
                           "scalable/apps/scaled.svg", "128x128/apps/threshold.png", "56x56/apps/threshold.png",
                           "32x32/apps/inherited.png"})
    t.write(std::string("share/icons/Sizes/") + file, png_file(8, 8));
  // hicolor holds "inherited" at exactly 64, yet the parent's nearest 32 still wins because
  // parents are searched first.
  t.write("share/icons/hicolor/64x64/apps/inherited.png", png_file(8, 8));
  t.write("share/icons/hicolor/64x64/apps/elsewhere.png", png_file(8, 8));
  std::vector<fs::path> dirs{t.path() / "share", "/usr/share"};

  struct Case {
    std::string icon;
    std::string theme;
    std::string found;  // under share/icons; empty: none
  };
  // With no theme, only hicolor and pixmaps are searched and neither holds "near". A name
  // containing a slash is not resolved inside the theme's folders.
  const Case cases[] = {
      {"near", "Sizes", "Sizes/32x32/apps/near.png"},  // 32 away from 64, not 64
      {"scaled", "Sizes", "Sizes/scalable/apps/scaled.svg"},
      {"threshold", "Sizes", "Sizes/56x56/apps/threshold.png"},
      {"inherited", "Child", "Sizes/32x32/apps/inherited.png"},  // the parent's nearest before hicolor's exact
      {"elsewhere", "Child", "hicolor/64x64/apps/elsewhere.png"},
      {"near", "", ""},
      {"sub/near", "Sizes", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.icon + " / " + c.theme);
    auto found = find_icon_file(c.icon, dirs, c.theme);
    if (c.found.empty()) {
      EXPECT_FALSE(found) << *found;
      continue;
    }
    ASSERT_TRUE(found);
    EXPECT_EQ(*found, t.path() / "share/icons" / c.found);
  }
}

// Absolute paths skip the theme search. A PNG wider than 64 is scaled down keeping its aspect, so
// 256 × 128 becomes 64 × 32, while the SVG keeps its own 16. Unreadable bytes and a missing file
// both give nullopt.
TEST(IconFile, AbsolutePathsAreReadAsTheyAreAndShrunk) {
  TempDir t;
  std::vector<fs::path> dirs{t.path() / "share"};
  auto small = load_app_icon(t.write("abs/small.png", png_file(8, 8)).string(), dirs, "");
  ASSERT_TRUE(small);
  EXPECT_EQ(small->width, 8u);
  auto big = load_app_icon(t.write("abs/big.png", png_file(256, 128)).string(), dirs, "");
  ASSERT_TRUE(big);
  EXPECT_EQ(big->width, 64u);
  EXPECT_EQ(big->height, 32u);
  auto svg = load_app_icon(t.write("abs/vector.svg", kRedSquareSvg).string(), dirs, "");
  ASSERT_TRUE(svg);
  EXPECT_EQ(svg->width, 16u);
  EXPECT_FALSE(load_app_icon(t.write("abs/bad.png", "not a png").string(), dirs, ""));
  EXPECT_FALSE(load_app_icon((t.path() / "abs/none.png").string(), dirs, ""));
}

// A window class is matched against StartupWMClass first, regardless of case, then against an
// entry's Name, then against its file name. The answer is Exec's program, resolved through the
// search path, which is why "wterm" becomes bin/wterm.
TEST(AppDirectory, WindowClassNamesTheProgram) {
  TempDir t;
  fs::path bin = t.write("bin/wterm", "#!/bin/sh\n").parent_path();
  t.write("share/applications/org.example.Term.desktop",
          "[Desktop Entry]\nType=Application\nName=Example Terminal\nExec=wterm --x\nStartupWMClass=WTerm-Main\n");
  t.write("share/applications/viewer.desktop",
          "[Desktop Entry]\nType=Application\nName=Pictures\nExec=/opt/viewer/bin/viewer %u\n");
  t.write("share/applications/notes.desktop",
          "[Desktop Entry]\nType=Application\nName=Notes\nTryExec=/opt/notes/check\nExec=/opt/notes/run\n");
  t.write("share/applications/decoy.desktop",
          "[Desktop Entry]\nType=Application\nName=WTerm-Main\nExec=/opt/decoy\n");
  AppDirectory apps({t.path() / "share"}, bin.string());

  struct Case {
    std::string window_class;
    std::optional<std::string> program;
  };
  const Case cases[] = {
      {"WTerm-Main", (bin / "wterm").string()},  // StartupWMClass before another entry's Name
      {"wterm-main", (bin / "wterm").string()},
      {"pictures", "/opt/viewer/bin/viewer"},  // the entry's Name
      {"Viewer", "/opt/viewer/bin/viewer"},    // its file name
      {"Notes", "/opt/notes/run"},             // Exec's program, not TryExec's
      {"Unknown", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(apps.program_for_class(c.window_class), c.program) << c.window_class;
}

TEST(LinuxProcesses, ExecutableDescriptionAndIcon) {
  TempDir t;
  // A fake /proc tree: each pid folder holds an exe symlink pointing to the executable.
  fs::create_directories(t.path() / "proc/42");
  fs::create_directories(t.path() / "proc/43");
  fs::create_symlink("/opt/ed/editor", t.path() / "proc/42/exe");
  // The " (deleted)" suffix is expected to be stripped, so pid 43 reports the same path as 42.
  fs::create_symlink("/opt/ed/editor (deleted)", t.path() / "proc/43/exe");
  t.write("share/applications/ed.desktop",
          "[Desktop Entry]\nType=Application\nName=Caf\xC3\xA9 Editor\nExec=/opt/ed/editor\nIcon=ed\n");
  t.write("share/icons/hicolor/64x64/apps/ed.png", png_file(64, 64));
  LinuxProcesses p(std::make_shared<AppDirectory>(std::vector<fs::path>{t.path() / "share", "/usr/share"}, ""),
                   t.path() / "proc");

  EXPECT_EQ(p.image_path(42), u"/opt/ed/editor");
  EXPECT_EQ(p.image_path(43), u"/opt/ed/editor");
  EXPECT_FALSE(p.image_path(44));
  // Pid 0 has no folder, so it gives no path, like the absent 44.
  EXPECT_FALSE(p.image_path(0));

  // The version resource is built from the desktop entry: one translation, and a FileDescription
  // string taken from the entry's Name and stored as UTF-16.
  auto v = p.version_resource("/opt/ed/editor");
  ASSERT_TRUE(v);
  ASSERT_EQ(v->translations.size(), 1u);
  char key[64];
  // The key embeds the language and code page as four hex digits each, in the Windows
  // StringFileInfo form.
  std::snprintf(key, sizeof key, "\\StringFileInfo\\%04x%04x\\FileDescription", v->translations[0].language,
                v->translations[0].code_page);
  ASSERT_TRUE(v->strings.count(key));
  EXPECT_EQ(utf16_to_utf8(v->strings.at(key)), "Caf\xC3\xA9 Editor");
  EXPECT_FALSE(p.version_resource("/opt/other"));

  auto icon = p.executable_icon("/opt/ed/editor");
  ASSERT_TRUE(icon);
  // The icon comes through the entry's Icon=ed from hicolor at 64.
  EXPECT_EQ(icon->width, 64u);
  EXPECT_FALSE(p.executable_icon("/opt/other"));
}

TEST(LinuxProcesses, RealProcessOfThisTest) {
  LinuxProcesses p(std::make_shared<AppDirectory>(std::vector<fs::path>{}, ""));
  auto path = p.image_path(static_cast<std::uint32_t>(getpid()));
  ASSERT_TRUE(path);
  // Compared with the canonical /proc/self/exe, so the path is expected with its symlinks
  // resolved.
  EXPECT_EQ(fs::path(utf16_to_utf8(*path)), fs::canonical("/proc/self/exe"));
}

TEST(XdgFolders, UserDirsFile) {
  const fs::path home = "/home/u";
  struct Case {
    const char* text;
    std::optional<fs::path> expected;
  } cases[] = {
      {"XDG_PICTURES_DIR=\"$HOME/Bilder\"\n", fs::path("/home/u/Bilder")},
      {"# XDG_PICTURES_DIR=\"$HOME/no\"\nXDG_PICTURES_DIR=\"/srv/pics\"\n", fs::path("/srv/pics")},
      {"XDG_PICTURES_DIR=\"$HOME\"\n", fs::path("/home/u")},
      {"XDG_PICTURES_DIR=\"relative\"\n", std::nullopt},
      {"XDG_DOCUMENTS_DIR=\"$HOME/Docs\"\n", std::nullopt},
      {"XDG_PICTURES_DIR=\"$HOME/My \\\"Pics\\\"\"\n", fs::path("/home/u/My \"Pics\"")},
  };
  // Covered: $HOME is expanded, commented lines and other keys are ignored, a relative path gives
  // nullopt, and escaped quotes inside the value are unescaped.
  for (const auto& c : cases) EXPECT_EQ(user_dir_from(c.text, "XDG_PICTURES_DIR", home), c.expected) << c.text;
}

TEST(XdgFolders, FollowTheEnvironment) {
  TempDir t;
  // HOME is process-wide, so it is saved here and put back at the end.
  const char* old_home = std::getenv("HOME");
  std::string saved_home = old_home ? old_home : "";
  setenv("HOME", t.path().c_str(), 1);
  unsetenv("XDG_DATA_HOME");
  unsetenv("XDG_CONFIG_HOME");
  XdgFolders f;
  // With XDG_DATA_HOME unset, the data folder is ~/.local/share, and screenshots default to
  // Pictures/Screenshots.
  EXPECT_EQ(*f.roaming_app_data(), t.path() / ".local/share");
  EXPECT_EQ(*f.screenshots(), t.path() / "Pictures/Screenshots");

  // The same object picks up the new user-dirs file, so the pictures folder is read when asked
  // for, not cached at construction.
  t.write(".config/user-dirs.dirs", "XDG_PICTURES_DIR=\"$HOME/Fotos\"\n");
  EXPECT_EQ(*f.screenshots(), t.path() / "Fotos/Screenshots");
  setenv("XDG_DATA_HOME", (t.path() / "data").c_str(), 1);
  // The variable, once set, takes precedence over ~/.local/share.
  EXPECT_EQ(*f.roaming_app_data(), t.path() / "data");
  unsetenv("XDG_DATA_HOME");
  if (old_home) setenv("HOME", saved_home.c_str(), 1);
}

TEST(Keymap, EveryKeyThePasteSendsOrChecksHasAKeysym) {
  // Covers Control and V, which the paste sends, plus both keys of each modifier pair.
  for (platform::VirtualKey k : {platform::kVkControl, platform::kVkV, platform::kVkLShift, platform::kVkRShift,
                                 platform::kVkLMenu, platform::kVkRMenu, platform::kVkLWin, platform::kVkRWin}) {
    EXPECT_FALSE(keysyms_for(k).empty()) << k;
  }
  // Letter keys map to consecutive keysyms: 'V' lies 21 places after 'A', and so does its keysym.
  EXPECT_EQ(keysyms_for('V').front(), keysyms_for('A').front() + ('V' - 'A'));
  // Virtual key 0xFF has no keysym, so an unmapped key yields an empty list.
  EXPECT_TRUE(keysyms_for(0xFF).empty());
}

}  // namespace
}  // namespace tessary::x11
