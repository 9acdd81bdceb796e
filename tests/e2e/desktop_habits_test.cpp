// The program among the applications people run: paste into terminals (and
// the middle-click selection around it), copies made while nothing else has
// the focus, and a shortcut held down.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "prerequisite.h"
#include "scenario.h"

// Last: Xlib's macros clash with GoogleTest.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace tessary::e2e {
namespace {

// Sets the root window's _NET_ACTIVE_WINDOW, as a window manager does.
void name_active_window(unsigned long window) {
  Display* d = XOpenDisplay(nullptr);
  ASSERT_NE(d, nullptr);
  const Window w = window;
  XChangeProperty(d, DefaultRootWindow(d), XInternAtom(d, "_NET_ACTIVE_WINDOW", False), XA_WINDOW, 32,
                  PropModeReplace, reinterpret_cast<const unsigned char*>(&w), 1);
  XCloseDisplay(d);
}

std::string file_text(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

bool on_path(const std::string& program) {
  return testing::run_output({"sh", "-c", "command -v " + program}).has_value();
}

// Makes PRIMARY, the middle-click selection, empty, as an application does
// that drops its selection.
void select_nothing() {
  Display* d = XOpenDisplay(nullptr);
  ASSERT_NE(d, nullptr);
  XSetSelectionOwner(d, XA_PRIMARY, None, CurrentTime);
  XCloseDisplay(d);
}

std::optional<std::string> paste_primary(const std::string& target = "UTF8_STRING") {
  return testing::run_output({"xclip", "-o", "-selection", "primary", "-t", target});
}

struct Terminal {
  const char* name;
  // argv before the command the terminal runs.
  std::vector<std::string> argv;
};

void PrintTo(const Terminal& t, std::ostream* os) { *os << t.name; }

// Small and in a corner, so that the panel shows over the desktop.
const Terminal kXfceTerminal{
    "xfce4_terminal",
    {"xfce4-terminal", "--disable-server", "--title=Paste Target", "--geometry=60x8+0+760", "-x"}};
const Terminal kXterm{"xterm", {"xterm", "-title", "Paste Target", "-geometry", "60x8+0+760", "-e"}};

class TerminalScenario : public Scenario {
 protected:
  // Starts a terminal whose shell reads one line into "line.txt", pastes the
  // newest clip into it from the panel and presses Return; fails unless the
  // line becomes `clip`.
  void paste_into(const Terminal& t, const std::string& clip) {
    const auto out = session.home() / "line.txt";
    std::vector<std::string> argv = t.argv;
    argv.push_back("sh");
    argv.push_back("-c");
    argv.push_back("IFS= read -r line; printf %s \"$line\" > '" + out.string() + "'; sleep 60");
    auto terminal = session.other_app(argv);
    ASSERT_TRUE(terminal);
    others.push_back(std::move(*terminal));
    const std::string title = "Paste Target";
    ASSERT_TRUE(eventually([&] { return shown_window(title).has_value(); }, 60s)) << t.name << " did not come up";
    activate(shown_window(title)->id);
    ASSERT_TRUE(eventually([&] { return active_window() == shown_window(title)->id; }, 30s));

    ASSERT_TRUE(show_panel()) << "no panel after the shortcut";
    ASSERT_TRUE(press({"Return"}));
    ASSERT_TRUE(panel_hidden());
    ASSERT_TRUE(eventually([&] { return active_window() == shown_window(title)->id; }, 30s))
        << "the focus did not go back to " << t.name;
    // The shell's read ends with the line: what the paste typed, then Return.
    std::this_thread::sleep_for(1s);
    ASSERT_TRUE(press({"Return"}));
    std::string got;
    ASSERT_TRUE(eventually(
        [&] {
          got = file_text(out);
          return got == clip;
        },
        30s))
        << t.name << " received \"" << got << "\"";
    EXPECT_TRUE(session.log_contains("posted=Ok(())"));
  }
};

class TerminalPaste : public TerminalScenario, public ::testing::WithParamInterface<Terminal> {};

// xterm pastes PRIMARY: the paste is lent the user's middle-click selection,
// which is served again once xterm took it. Other terminals leave it alone.
TEST_P(TerminalPaste, TheClipArrivesAndTheSelectionStays) {
  const Terminal& t = GetParam();
  SKIP_OR_FAIL_UNLESS(on_path(t.argv.front())) << t.argv.front() << " is not installed";
  start();
  ASSERT_TRUE(eventually([] { return shortcut_taken_by_other().value_or(false); }, 60s))
      << "the program holds no ctrl+shift+v";
  const std::string selected = "e2e selected words";
  auto selection = session.other_app({"xclip", "-quiet", "-selection", "primary", "-t", "UTF8_STRING", "-i"}, selected);
  ASSERT_TRUE(selection);
  others.push_back(std::move(*selection));
  ASSERT_TRUE(eventually([&] { return paste_primary() == selected; }, 30s)) << "xclip did not select";
  const std::string clip = "echo terminal words 42";
  copy(clip);

  ASSERT_NO_FATAL_FAILURE(paste_into(t, clip));
  std::optional<std::string> got;
  EXPECT_TRUE(eventually(
      [&] {
        got = paste_primary();
        return got == selected;
      },
      30s))
      << "PRIMARY holds \"" << got.value_or("<nothing>") << "\"";
  EXPECT_TRUE(session.running());
}

INSTANTIATE_TEST_SUITE_P(Terminals, TerminalPaste, ::testing::Values(kXfceTerminal, kXterm),
                         [](const ::testing::TestParamInfo<Terminal>& info) { return std::string(info.param.name); });

// A program that reads PRIMARY whenever it changes hands (a selection sync
// tool, a VM agent) mostly reads the paste before xterm does (xterm reads
// only once the keystroke arrives; the engine's tests fix that order): xterm
// still pastes the clip, not the user's selection, which is back afterwards.
TEST_F(TerminalScenario, XtermPastesTheClipBesideAnEagerSelectionReader) {
  SKIP_OR_FAIL_UNLESS(on_path("xterm")) << "xterm is not installed";
  start();
  ASSERT_TRUE(eventually([] { return shortcut_taken_by_other().value_or(false); }, 60s))
      << "the program holds no ctrl+shift+v";
  const std::string selected = "echo e2e selected command";
  auto selection = session.other_app({"xclip", "-quiet", "-selection", "primary", "-t", "UTF8_STRING", "-i"}, selected);
  ASSERT_TRUE(selection);
  others.push_back(std::move(*selection));
  ASSERT_TRUE(eventually([&] { return paste_primary() == selected; }, 30s)) << "xclip did not select";
  auto eager = session.other_app({"/usr/bin/python3", std::string(TESSARY_E2E_CLIENT_DIR) + "/eager_reader.py"});
  ASSERT_TRUE(eager);
  ASSERT_TRUE(eager->read_until("read:" + selected + "|", 60s)) << "the eager reader did not start";
  const std::string clip = "echo terminal words 44";
  copy(clip);

  ASSERT_NO_FATAL_FAILURE(paste_into(kXterm, clip));
  std::optional<std::string> got;
  EXPECT_TRUE(eventually(
      [&] {
        got = paste_primary();
        return got == selected;
      },
      30s))
      << "PRIMARY holds \"" << got.value_or("<nothing>") << "\"";
  EXPECT_TRUE(session.running());
}

TEST_F(TerminalScenario, NothingSelectedStaysSoAfterAPasteIntoXterm) {
  SKIP_OR_FAIL_UNLESS(on_path("xterm")) << "xterm is not installed";
  start();
  ASSERT_TRUE(eventually([] { return shortcut_taken_by_other().value_or(false); }, 60s))
      << "the program holds no ctrl+shift+v";
  ASSERT_NO_FATAL_FAILURE(select_nothing());
  ASSERT_TRUE(eventually([] { return !paste_primary("TARGETS"); }, 30s)) << "PRIMARY still has an owner";
  const std::string clip = "echo terminal words 43";
  copy(clip);

  ASSERT_NO_FATAL_FAILURE(paste_into(kXterm, clip));
  EXPECT_TRUE(eventually([] { return !paste_primary("TARGETS"); }, 30s)) << "PRIMARY was not left empty";
  EXPECT_TRUE(session.running());
}

// After the panel hides with no other window to take the focus, a window
// manager may go on naming the hidden panel as the active window (openbox
// names none; the test names the panel as such a manager would): a copy
// made then comes from someone else, never from the program.
TEST_F(Scenario, CopyWhileTheHiddenPanelIsActiveNamesNoSource) {
  start();
  copy("e2e before the panel");
  ASSERT_TRUE(show_panel()) << "no panel after the shortcut";
  const auto panel = active_window();
  ASSERT_TRUE(panel);
  ASSERT_TRUE(press({"ctrl+shift+v"}));
  ASSERT_TRUE(panel_hidden());
  name_active_window(*panel);
  ASSERT_EQ(active_window(), panel);

  own_with_xclip("UTF8_STRING", "e2e while hidden");
  ASSERT_EQ(await_row("SELECT count(*) FROM clips WHERE text = 'e2e while hidden'", "1"), "1");
  EXPECT_EQ(session.sql("SELECT coalesce(source_app, '<none>') || '|' || coalesce(source_bundle, '<none>') FROM "
                        "clips WHERE text = 'e2e while hidden'"),
            "<none>|<none>");
}

// The text field names no process (Tk sets no _NET_WM_PID): its desktop
// entry is found by the window's class, and the entry's SVG-only icon is
// rendered into the icons folder at 64 x 64.
TEST_F(Scenario, WindowWithoutAProcessGetsItsApplicationAndIconByItsClass) {
  const auto data = session.home() / "data";
  std::filesystem::create_directories(data / "applications");
  std::filesystem::create_directories(data / "icons/hicolor/scalable/apps");
  std::ofstream(data / "applications/field-notes.desktop")
      << "[Desktop Entry]\nType=Application\nName=Field Notes\nExec=field-notes %f\n"
         "Icon=field-notes-vector\nStartupWMClass=Tessary-field\n";
  std::ofstream(data / "icons/hicolor/scalable/apps/field-notes-vector.svg")
      << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"16\" height=\"16\">"
         "<circle cx=\"8\" cy=\"8\" r=\"8\" fill=\"#2080ff\"/></svg>";
  start();
  start_field();
  copy("e2e copied in the field");
  EXPECT_EQ(session.sql("SELECT source_app || '|' || source_bundle FROM clips WHERE text = 'e2e copied in the field'"),
            "Field Notes|field-notes");

  std::optional<std::filesystem::path> icon;
  ASSERT_TRUE(eventually([&] { return (icon = session.find_file("field-notes.png")).has_value(); }, 30s))
      << "no icon file for the application";
  // The PNG header: width and height, big-endian, at bytes 16 and 20.
  std::string png;
  ASSERT_TRUE(eventually(
      [&] {
        png = file_text(*icon);
        return png.size() > 24;
      },
      10s));
  auto be32 = [&](std::size_t at) {
    return (std::uint32_t(std::uint8_t(png[at])) << 24) | (std::uint32_t(std::uint8_t(png[at + 1])) << 16) |
           (std::uint32_t(std::uint8_t(png[at + 2])) << 8) | std::uint32_t(std::uint8_t(png[at + 3]));
  };
  EXPECT_EQ(png.substr(1, 3), "PNG");
  EXPECT_EQ(be32(16), 64u);
  EXPECT_EQ(be32(20), 64u);
  EXPECT_EQ(icon->parent_path().filename(), "icons");
}

// Holding the shortcut down repeats the key many times over: the panel
// shows once and stays.
TEST_F(Scenario, HoldingTheShortcutTogglesOnce) {
  start();
  start_field();
  ASSERT_TRUE(eventually([] { return shortcut_taken_by_other().value_or(false); }, 60s));
  ASSERT_TRUE(testing::run_output({"xdotool", "keydown", "ctrl+shift+v", "sleep", "1.5", "keyup", "ctrl+shift+v"}));
  EXPECT_TRUE(eventually([&] { return shown_window("Tessary", session.pid()).has_value(); }, 30s))
      << "the panel is not shown after holding the shortcut";
  std::this_thread::sleep_for(1s);
  EXPECT_TRUE(shown_window("Tessary", session.pid()).has_value()) << "the panel went away again";
  EXPECT_TRUE(session.log_contains("panel shown"));
  EXPECT_FALSE(session.log_contains("panel hidden")) << "a repeat toggled the panel again";
}

// The log says each show and each hide once, whichever way the panel goes:
// Esc in the panel (after which the panel also loses the focus), and a
// click on another window.
TEST_F(Scenario, EachShowAndHideOfThePanelIsLoggedOnce) {
  start();
  start_field();
  auto count = [&](const std::string& needle) { return occurrences(session.log_text(), needle); };
  ASSERT_TRUE(show_panel()) << "no focused panel window after the shortcut";
  ASSERT_TRUE(press({"Escape"}));
  ASSERT_TRUE(panel_hidden());
  auto field = shown_window("Notes");
  ASSERT_TRUE(field);
  ASSERT_TRUE(eventually([&] { return active_window() == field->id; }, 30s)) << "the focus did not go back";

  ASSERT_TRUE(show_panel()) << "no focused panel window after the shortcut";
  ASSERT_TRUE(testing::run_output({"xdotool", "mousemove", "--window", std::to_string(field->id), "20", "20",
                                   "click", "1"}));
  ASSERT_TRUE(panel_hidden()) << "a click on another window left the panel shown";
  EXPECT_TRUE(eventually([&] { return count("panel hidden") == 2; }, 30s)) << count("panel hidden");
  // Said once each, and nothing more comes.
  std::this_thread::sleep_for(1s);
  EXPECT_EQ(count("panel shown"), 2u);
  EXPECT_EQ(count("panel hidden"), 2u);
}

}  // namespace
}  // namespace tessary::e2e
