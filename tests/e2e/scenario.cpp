/*
 * Drives the program on an X display for end-to-end tests: it starts the program and a helper text
 * field, puts data on the clipboard through helper clients, presses keys with xdotool, and reads
 * the outcome back from the program's database, the field's file, the window list and screen
 * pixels. Most checks poll with eventually under a time limit and return the last value seen, so a
 * failed assertion shows what was there. The screen is captured before the shortcut, so page_drawn
 * can tell the panel from what it covers. TearDown reports critical warnings and, after a failure,
 * the log's tail.
 */
#include "scenario.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <deque>
#include <fstream>
#include <sstream>

#include "prerequisite.h"

namespace tessary::e2e {
namespace {

// Folder of the helper scripts text_field.py and clipboard_owner.py, fixed at build time.
const std::string kClients = TESSARY_E2E_CLIENT_DIR;

}  // namespace

// Both checks come before any session starts, so a test without a display or a built program never
// launches anything.
void Scenario::SetUp() {
  SKIP_OR_FAIL_UNLESS(testing::has_display()) << "needs an X display (run under scripts/desktop.sh)";
  SKIP_OR_FAIL_UNLESS(!Session::program().empty()) << "the tessary program target is not built yet";
}

void Scenario::TearDown() {
  std::string lines;
  // All critical lines are gathered into one message, so a single expectation shows every one.
  for (const auto& line : session.criticals()) lines += "\n  " + line;
  EXPECT_TRUE(lines.empty()) << "critical warnings on the program's standard error:" << lines;
  // Its data folder goes with the test: what the program said stays here,
  // for a failure seen once in many runs.
  if (!HasFailure()) return;
  if (const auto log = session.find_file("tessary.log")) {
    std::ifstream in(*log);
    std::deque<std::string> tail;
    for (std::string line; std::getline(in, line);) {
      tail.push_back(line);
      if (tail.size() > 80) tail.pop_front();
    }
    std::printf("the program's log, last %zu lines:\n", tail.size());
    for (const auto& line : tail) std::printf("  %s\n", line.c_str());
  }
}

void Scenario::start() { ASSERT_NO_FATAL_FAILURE(start_program(session)); }

void Scenario::start_field() {
  // The helper window is titled "Notes" and writes what it holds to field.txt, which field_becomes
  // reads back.
  auto field =
      session.other_app({"python3", kClients + "/text_field.py", (session.home() / "field.txt").string(), "Notes"});
  ASSERT_TRUE(field);
  // Keys sent before the helper prints "ready" could be lost, so the test waits for it.
  ASSERT_TRUE(field->read_until("ready", 60s)) << "the text field window did not come up";
  others.push_back(std::move(*field));
}

void Scenario::own_with_xclip(const std::string& target, const std::string& data) {
  // With -quiet, xclip stays in the foreground holding the clipboard; kept in others, it lives as
  // long as the test.
  auto xclip = session.other_app({"xclip", "-quiet", "-selection", "clipboard", "-t", target, "-i"}, data);
  ASSERT_TRUE(xclip);
  others.push_back(std::move(*xclip));
}

// Each pair is a "target=data" string, so one owner offers several formats at once, such as HTML
// and plain text.
void Scenario::own_with_targets(const std::vector<std::string>& pairs) {
  std::vector<std::string> argv = {"python3", kClients + "/clipboard_owner.py"};
  argv.insert(argv.end(), pairs.begin(), pairs.end());
  auto owner = session.other_app(argv);
  ASSERT_TRUE(owner);
  ASSERT_TRUE(owner->read_until("owned", 60s)) << "the clipboard owner did not take the clipboard";
  others.push_back(std::move(*owner));
}

void Scenario::copy(const std::string& text) {
  const std::string query = "SELECT count(*) FROM clips WHERE text = '" + text + "'";
  const bool taken = eventually(
      [&] {
        // Each attempt takes the clipboard anew and gives the program five seconds to store
        // exactly one row with this text; a missed capture is retried until 60 seconds pass.
        own_with_xclip("UTF8_STRING", text);
        return eventually([&] { return session.sql(query).value_or("") == "1"; }, 5s);
      },
      60s);
  ASSERT_TRUE(taken) << "\"" << text << "\" was not captured";
}

std::string Scenario::await_row(const std::string& query, const std::string& expected) {
  std::string last;
  eventually(
      [&] {
        // The last value seen is returned instead of a bool, so an ASSERT_EQ prints what the
        // database held.
        last = session.sql(query).value_or("<no database>");
        return last == expected;
      },
      30s);
  return last;
}

std::string Scenario::newest(int offset) {
  // The id breaks ties between clips with the same copied_at; offset 1 gives the second newest.
  return session
      .sql("SELECT text FROM clips ORDER BY copied_at DESC, id DESC LIMIT 1 OFFSET " + std::to_string(offset))
      .value_or("<no database>");
}

std::string Scenario::clip_count() { return session.sql("SELECT count(*) FROM clips").value_or("<no database>"); }

bool Scenario::press(const std::vector<std::string>& keys) {
  // 60 ms between keys; the result only says that xdotool ran.
  std::vector<std::string> argv = {"xdotool", "key", "--delay", "60"};
  argv.insert(argv.end(), keys.begin(), keys.end());
  return testing::run_output(argv).has_value();
}

std::optional<Shown> Scenario::focused(const std::string& title) {
  std::optional<Shown> window;
  const bool in_front = eventually(
      [&] {
        window = shown_window(title, session.pid());
        // A window counts only when it belongs to the program's pid and is the active one.
        return window && active_window() == window->id;
      },
      30s);
  if (!in_front) return std::nullopt;
  return window;
}

bool Scenario::page_drawn(const Shown& window, const std::vector<std::uint32_t>& screen_before) {
  // Drawn over the whole window (when the screen before it is known), and
  // unchanged for a second, as a person looks before picking: a page still
  // catching up changes meanwhile. The top strip, where the search box's
  // caret blinks, is left out of the stillness.
  const int top = std::min(60, window.height / 4);
  const int screen_width = screen_size().first;
  std::vector<std::uint32_t> last;
  auto since = std::chrono::steady_clock::now();
  return eventually(
      [&] {
        auto now = screen_pixels(window.x, window.y, window.width, window.height);
        const auto at = std::chrono::steady_clock::now();
        const auto strip = std::ptrdiff_t(top) * window.width;
        const bool still = !now.empty() && last.size() == now.size() &&
                           std::equal(now.begin() + strip, now.end(), last.begin() + strip);
        // Any change outside the strip restarts the one-second clock.
        if (!still) {
          last = std::move(now);
          since = at;
          return false;
        }
        if (at - since < 1s) return false;
        if (!screen_before.empty()) {
          std::size_t changed = 0;
          for (int row = 0; row < window.height; ++row) {
            for (int col = 0; col < window.width; ++col) {
              changed += now[std::size_t(row) * window.width + col] !=
                         screen_before[std::size_t(window.y + row) * screen_width + window.x + col];
            }
          }
          // At least three quarters of the pixels must differ from the screen before: for 820 by
          // 540, that is 332100 of 442800.
          if (changed * 4 < now.size() * 3) return false;
        }
        std::vector<std::uint32_t> colours(now);
        std::sort(colours.begin(), colours.end());
        // More than 32 distinct colours rules out a window still filled with one flat colour.
        return std::unique(colours.begin(), colours.end()) - colours.begin() > 32;
      },
      30s);
}

std::optional<Shown> Scenario::show_panel() {
  auto [width, height] = screen_size();
  // Captured before the key press, so the comparison sees the screen without the panel.
  const auto before = screen_pixels(0, 0, width, height);
  if (!press({"ctrl+shift+v"})) return std::nullopt;
  auto panel = focused("Tessary");
  if (!panel || !page_drawn(*panel, before)) return std::nullopt;
  return panel;
}

std::optional<Scenario::ShowTimes> Scenario::timed_show() {
  auto [width, height] = screen_size();
  const auto before = screen_pixels(0, 0, width, height);
  if (!press({"ctrl+shift+v"})) return std::nullopt;
  // mapped is the time until the window is listed, drawn the time until it covers the screen
  // before; unlike page_drawn there is no wait for stillness, so the times stay short.
  const auto pressed = std::chrono::steady_clock::now();
  auto seconds = [&] { return std::chrono::duration<double>(std::chrono::steady_clock::now() - pressed).count(); };
  ShowTimes times;
  std::optional<Shown> panel;
  if (!eventually([&] { return (panel = shown_window("Tessary", session.pid())).has_value(); }, 30s))
    return std::nullopt;
  times.mapped = seconds();
  // Covered: most of its pixels differ from the screen before it came, and
  // it is not one flat colour (a page not yet painted).
  auto covered = [&] {
    auto now = screen_pixels(panel->x, panel->y, panel->width, panel->height);
    if (now.empty()) return false;
    std::size_t changed = 0;
    for (int row = 0; row < panel->height; ++row)
      for (int col = 0; col < panel->width; ++col)
        changed += now[std::size_t(row) * panel->width + col] !=
                   before[std::size_t(panel->y + row) * width + panel->x + col];
    if (changed * 4 < now.size() * 3) return false;
    std::sort(now.begin(), now.end());
    return std::unique(now.begin(), now.end()) - now.begin() > 32;
  };
  if (!eventually(covered, 30s)) return std::nullopt;
  times.drawn = seconds();
  return times;
}

bool Scenario::panel_hidden() {
  // True once no window titled "Tessary" of the program is listed, within 30 seconds.
  return eventually([&] { return !shown_window("Tessary", session.pid()); }, 30s);
}

int Scenario::panel_width_becomes(int width) {
  int seen = 0;
  eventually(
      [&] {
        auto panel = shown_window("Tessary", session.pid());
        // A missing panel reads as width 0.
        seen = panel ? panel->width : 0;
        return seen == width;
      },
      30s);
  return seen;
}

std::string Scenario::field_becomes(const std::string& expected) {
  std::string last;
  eventually(
      [&] {
        std::ifstream in(session.home() / "field.txt");
        std::stringstream s;
        s << in.rdbuf();
        last = s.str();
        // The whole file is compared, so callers pass everything pasted so far.
        return last == expected;
      },
      30s);
  return last;
}

bool Scenario::open_tray_menu() {
  std::optional<unsigned long> icon;
  if (!eventually([&] { return (icon = tray_icon(session.pid())).has_value(); }, 60s)) return false;
  // The click lands at 8,8 inside the icon's window.
  if (!testing::run_output({"xdotool", "mousemove", "--window", std::to_string(*icon), "8", "8", "click", "1"}))
    return false;
  return eventually([&] { return menu_open(session.pid()); }, 30s);
}

std::optional<nlohmann::json> Scenario::settings_file() const {
  auto path = session.find_file("settings.json");
  if (!path) return std::nullopt;
  std::ifstream in(*path);
  // Parsing without exceptions turns a malformed or half-written file into nullopt, so a caller's
  // poll simply tries again.
  auto doc = nlohmann::json::parse(in, nullptr, false);
  if (doc.is_discarded()) return std::nullopt;
  return doc;
}

void Scenario::flip_preview_switch(bool expected) {
  auto settings = focused("Tessary Settings");
  ASSERT_TRUE(settings) << "no settings window in front";
  ASSERT_TRUE(page_drawn(*settings)) << "the settings page did not draw";
  // The sidebar's two tabs, the shortcut, "Launch at login", "Paste
  // automatically", then "Show preview".
  ASSERT_TRUE(press({"Tab", "Tab", "Tab", "Tab", "Tab", "Tab", "space"}));
  std::string seen;
  EXPECT_TRUE(eventually(
      [&] {
        auto doc = settings_file();
        seen = doc ? doc->dump() : "<no settings file>";
        // The default !expected makes a missing key count as not yet switched.
        return doc && doc->value("showPreview", !expected) == expected;
      },
      30s))
      << seen;
}

void Scenario::close_settings() {
  // The window must be gone within 30 seconds; only then may the next step open it again.
  ASSERT_TRUE(press({"alt+F4"}));
  EXPECT_TRUE(eventually([&] { return !shown_window("Tessary Settings", session.pid()); }, 30s))
      << "the settings window did not close";
}

}  // namespace tessary::e2e
