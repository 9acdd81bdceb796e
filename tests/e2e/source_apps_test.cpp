// The application a copy is credited to, with real applications whose menu
// entries share one program, and with the program's own panel in front.

#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <thread>

#include "prerequisite.h"
#include "scenario.h"

namespace tessary::e2e {
namespace {

namespace fs = std::filesystem;

std::string file_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

bool on_path(const std::string& program) {
  return testing::run_output({"sh", "-c", "command -v " + program}).has_value();
}

// Width and height of a PNG file; nullopt when it is none.
std::optional<std::pair<std::uint32_t, std::uint32_t>> png_size(const fs::path& path) {
  const std::string png = file_text(path);
  if (png.size() < 24 || png.substr(1, 3) != "PNG") return std::nullopt;
  auto be32 = [&](std::size_t at) {
    return (std::uint32_t(std::uint8_t(png[at])) << 24) | (std::uint32_t(std::uint8_t(png[at + 1])) << 16) |
           (std::uint32_t(std::uint8_t(png[at + 2])) << 8) | std::uint32_t(std::uint8_t(png[at + 3]));
  };
  return std::pair{be32(16), be32(20)};
}

class SourceApps : public Scenario {
 protected:
  void TearDown() override {
    // A wrapper's program (soffice.bin) or a terminal's shell outlives the
    // process the test started when that one is killed outright.
    for (auto& other : others) {
      for (pid_t pid : descendants_of(other.pid())) kill(pid, SIGKILL);
    }
    Scenario::TearDown();
  }

  // A shown window whose title ends with `suffix`.
  static std::optional<Shown> window_titled(const std::string& suffix) {
    std::optional<Shown> found;
    for (const Shown& s : shown_windows()) {
      if (s.title.size() >= suffix.size() && s.title.compare(s.title.size() - suffix.size(), suffix.size(), suffix) == 0)
        found = s;
    }
    return found;
  }
};

struct RealApp {
  const char* name;
  std::vector<std::string> argv;
  std::string title_suffix;
  std::string source;  // source_app|source_bundle
};

void PrintTo(const RealApp& app, std::ostream* os) { *os << app.name; }

class RealAppSource : public SourceApps, public ::testing::WithParamInterface<RealApp> {};

// Each start their windows from one program that several desktop entries
// start too; the window's class picks the entry, whose icon is the clip's.
TEST_P(RealAppSource, ACopyInItsWindowNamesItsMenuEntryAndGetsItsIcon) {
  const RealApp& app = GetParam();
  SKIP_OR_FAIL_UNLESS(on_path(app.argv.front())) << app.argv.front() << " is not installed";
  fs::create_directories(session.home() / "Copy Source");
  start();

  std::vector<std::string> argv = app.argv;
  for (std::string& arg : argv) {
    if (arg == "Copy Source") arg = (session.home() / arg).string();
  }
  auto child = session.other_app(argv);
  ASSERT_TRUE(child);
  others.push_back(std::move(*child));
  std::optional<Shown> window;
  ASSERT_TRUE(eventually([&] { return (window = window_titled(app.title_suffix)).has_value(); }, 120s))
      << app.name << " did not show its window";
  activate(window->id);
  ASSERT_TRUE(eventually([&] { return active_window() == window->id; }, 30s)) << app.name << " did not come to the front";

  // LibreOffice names its window before it gives it the document's class:
  // on a loaded machine a first copy may still find the generic one.
  std::optional<std::string> source;
  for (int attempt = 0; attempt < 5 && source != app.source; ++attempt) {
    if (attempt > 0) std::this_thread::sleep_for(2s);
    const std::string text = std::string("e2e copied in ") + app.name + " " + std::to_string(attempt);
    copy(text);
    source = session.sql("SELECT source_app || '|' || source_bundle FROM clips WHERE text = '" + text + "'");
  }
  EXPECT_EQ(source, app.source);

  const std::string bundle = app.source.substr(app.source.find('|') + 1);
  std::optional<fs::path> icon;
  ASSERT_TRUE(eventually([&] { return (icon = session.find_file(bundle + ".png")).has_value(); }, 30s))
      << "no icon file for " << app.name;
  std::optional<std::pair<std::uint32_t, std::uint32_t>> size;
  ASSERT_TRUE(eventually([&] { return (size = png_size(*icon)).has_value(); }, 10s));
  EXPECT_GT(size->first, 0u);
  EXPECT_LE(size->first, 64u);
  EXPECT_LE(size->second, 64u);
}

INSTANTIATE_TEST_SUITE_P(
    DebianApplications, RealAppSource,
    ::testing::Values(
        // Also started by "Xfce Terminal Settings" (--preferences).
        RealApp{"xfce4_terminal",
                {"xfce4-terminal", "--disable-server", "--title=Copy Source", "--geometry=60x8+0+700"},
                "Copy Source",
                "Xfce Terminal|xfce4-terminal"},
        // Also started by "Bulk Rename" (--bulk-rename) and the settings;
        // opens the folder of that name in the home.
        RealApp{"thunar", {"thunar", "Copy Source"}, "Copy Source - Thunar", "Thunar File Manager|thunar"},
        // Its window's process is soffice.bin, which the entries' wrapper
        // script "libreoffice" starts: only the window's class tells.
        RealApp{"libreoffice_writer",
                {"libreoffice", "--writer", "--norestore", "--nologo"},
                " - LibreOffice Writer",
                "LibreOffice Writer|libreoffice-writer"}),
    [](const ::testing::TestParamInfo<RealApp>& info) { return std::string(info.param.name); });

// Rows of the screen that show the colour, grouped into bands of adjacent
// rows: one band per icon drawn in the list.
int colour_bands(const Shown& window, std::uint32_t colour) {
  const auto pixels = screen_pixels(window.x, window.y, window.width, window.height);
  int bands = 0;
  bool previous = false;
  for (int row = 0; row < window.height; ++row) {
    bool here = false;
    for (int col = 0; col < window.width && !here; ++col)
      here = pixels[std::size_t(row) * window.width + col] == colour;
    bands += here && !previous;
    previous = here;
  }
  return bands;
}

// Text selected in the panel's preview and copied with Ctrl+C comes from the
// program: its own menu entry names it. Its icon file is not there when the
// row asks for it; the row shows it from the next show of the panel on.
TEST_F(SourceApps, ACopyInTheShownPanelNamesTheProgramAndItsIconComesOnTheNextShow) {
  const fs::path mark = session.home() / "mark.svg";  // written only after the first copy
  fs::create_directories(session.home() / "data/applications");
  std::ofstream(session.home() / "data/applications/com.morwick.tessary.desktop")
      << "[Desktop Entry]\nType=Application\nName=Tessary\nExec=" << Session::program()
      << "\nIcon=" << mark.string() << "\nStartupWMClass=Tessary\n";
  start();
  copy("e2eword fromthepreview");
  auto panel = show_panel();
  ASSERT_TRUE(panel) << "no panel after the shortcut";

  // The preview column is the panel's right 330 pixels; the clip's text
  // starts a little inside it, on its first line.
  const int x = panel->x + panel->width - 290, y = panel->y + 131;
  ASSERT_TRUE(testing::run_output({"xdotool", "mousemove", std::to_string(x), std::to_string(y), "click", "--repeat",
                                   "2", "--delay", "80", "1"}));
  ASSERT_TRUE(press({"ctrl+c"}));
  ASSERT_EQ(await_row("SELECT source_app || '|' || source_bundle FROM clips WHERE text = 'e2eword'",
                      "Tessary|com.morwick.tessary"),
            "Tessary|com.morwick.tessary");
  EXPECT_FALSE(session.find_file("com.morwick.tessary.png")) << "an icon from an icon file that does not exist";

  // A solid colour no part of the panel uses.
  std::ofstream(mark) << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"64\" height=\"64\">"
                         "<rect width=\"64\" height=\"64\" fill=\"#ff00ff\"/></svg>";
  ASSERT_EQ(active_window(), panel->id);
  own_with_xclip("UTF8_STRING", "e2e copied in the panel");
  ASSERT_EQ(await_row("SELECT source_app FROM clips WHERE text = 'e2e copied in the panel'", "Tessary"), "Tessary");
  ASSERT_TRUE(eventually([&] { return session.find_file("com.morwick.tessary.png").has_value(); }, 30s))
      << "no icon file once the application's icon exists";

  ASSERT_TRUE(press({"ctrl+shift+v"}));
  ASSERT_TRUE(panel_hidden());
  panel = show_panel();
  ASSERT_TRUE(panel) << "no panel after the second shortcut";
  int bands = 0;
  EXPECT_TRUE(eventually([&] { return (bands = colour_bands(*panel, 0xff00ff)) == 2; }, 30s))
      << "the program's icon shows in " << bands << " of its two rows";
}

}  // namespace
}  // namespace tessary::e2e
