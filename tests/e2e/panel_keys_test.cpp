// The panel's keys, as the README's table lists them, pressed in the real
// program: each case shows the panel over the text field, presses its keys
// and checks what they did where a user would see it.

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "scenario.h"

namespace tessary::e2e {
namespace {

const std::string kNewest = "e2e newest words";
const std::string kOlder = "e2e older words";
const std::string kRich = "e2e rich words";
const std::string kLink = "https://example.com/e2e-link";
const std::string kColor = "#3366cc";

enum class Effect {
  kPastes,          // the clip lands in the text field; the panel hides
  kPastesPlain,     // the same, without the clip's formatting on offer
  kCopies,          // the clip is on the clipboard, nothing pasted; the panel hides
  kKeepsOnTop,      // a copy leaves the pinned panel shown; unpinned, one hides it
  kClosesKeysList,  // with the keys list open: the list closes, the panel stays
  kHides,
  kOpensSettings,
  kDeletes,  // this clip alone is gone
  kDeletesAll,
};

struct Case {
  const char* what;
  std::vector<std::string> keys;
  Effect effect;
  std::string clip;
};

class PanelKeys : public Scenario {
 protected:
  void SetUp() override {
    Scenario::SetUp();
    if (IsSkipped()) return;
    ASSERT_NO_FATAL_FAILURE(start());
    ASSERT_NO_FATAL_FAILURE(start_field());
    ASSERT_TRUE(eventually([] { return shortcut_taken_by_other().value_or(false); }, 60s));
  }

  // What the clipboard offers in the format that tells this clip.
  static std::string on_clipboard(const std::string& clip) {
    const bool file = clip.starts_with("file://");
    auto out =
        testing::run_output({"xclip", "-o", "-selection", "clipboard", "-t", file ? "text/uri-list" : "UTF8_STRING"});
    std::string text = out.value_or("<nothing>");
    while (file && !text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    return text;
  }

  static bool html_offered() {
    auto targets = testing::run_output({"xclip", "-o", "-selection", "clipboard", "-t", "TARGETS"});
    return targets && targets->find("text/html") != std::string::npos;
  }

  // The panel over the text field, which is where a paste goes.
  std::optional<Shown> show_over_field() {
    auto field = shown_window("Notes");
    if (!field) return std::nullopt;
    if (active_window() != field->id) {
      activate(field->id);
      if (!eventually([&] { return active_window() == field->id; }, 30s)) return std::nullopt;
    }
    return show_panel();
  }

  // Opens the keys list with a click on the "?" button at the bottom right,
  // and waits until it is drawn above the button. The pointer rests off the
  // panel before and after, so that no hover look differs.
  void open_keys_list(const Shown& panel) {
    const int x = panel.x + panel.width - 200, y = panel.y + panel.height - 160, w = 180, h = 120;
    keys_list_area = {x, y, w, h};
    ASSERT_TRUE(testing::run_output({"xdotool", "mousemove", "0", "0"}));
    ASSERT_TRUE(eventually(
        [&] {
          auto now = screen_pixels(x, y, w, h);
          const bool still = !now.empty() && now == closed_look;
          closed_look = std::move(now);
          return still;
        },
        30s));
    ASSERT_TRUE(testing::run_output({"xdotool", "mousemove", "--window", std::to_string(panel.id),
                                     std::to_string(panel.width - 22), std::to_string(panel.height - 18), "click", "1",
                                     "mousemove", "0", "0"}));
    // The list covers much of the area; a closed one leaves at most a shade
    // off here and there (a button's look settling).
    ASSERT_TRUE(eventually([&] { return changed_from_closed() * 20 > closed_look.size(); }, 30s))
        << "the keys list did not open";
  }
  bool keys_list_closed() {
    return eventually([&] { return changed_from_closed() * 1000 <= closed_look.size(); }, 30s);
  }
  std::size_t changed_from_closed() {
    const auto [x, y, w, h] = keys_list_area;
    const auto now = screen_pixels(x, y, w, h);
    if (now.size() != closed_look.size()) return closed_look.size();
    std::size_t changed = 0;
    for (std::size_t i = 0; i < now.size(); ++i) {
      for (int shift : {0, 8, 16}) {
        const int a = int(now[i] >> shift & 0xff), b = int(closed_look[i] >> shift & 0xff);
        if (std::abs(a - b) > 16) {
          ++changed;
          break;
        }
      }
    }
    return changed;
  }

  std::string pasted;  // what the text field holds by now
  std::array<int, 4> keys_list_area{};
  std::vector<std::uint32_t> closed_look;
};

TEST_F(PanelKeys, EachKeyOfTheTableDoesWhatItSays) {
  auto png = testing::run_output({"convert", "-size", "24x16", "xc:red", "png:-"});
  ASSERT_TRUE(png) << "ImageMagick could not make a PNG";
  own_with_xclip("image/png", *png);
  ASSERT_EQ(await_row("SELECT count(*) FROM clips WHERE kind = 'image'", "1"), "1");
  const auto file = session.home() / "docs" / "report.txt";
  std::filesystem::create_directories(file.parent_path());
  std::ofstream(file) << "quarterly";
  const std::string kFile = "file://" + file.string();
  own_with_xclip("text/uri-list", kFile + "\r\n");
  ASSERT_EQ(await_row("SELECT count(*) FROM clips WHERE kind = 'file'", "1"), "1");
  copy(kLink);
  copy(kColor);
  own_with_targets({"text/html=<p>e2e <b>rich</b> words</p>", "UTF8_STRING=" + kRich});
  ASSERT_EQ(await_row("SELECT html IS NOT NULL FROM clips WHERE text = '" + kRich + "'", "1"), "1");
  copy(kOlder);
  copy(kNewest);
  ASSERT_EQ(clip_count(), "7");

  // Newest first, the list starts as: newest, older, rich, colour, link,
  // file, image. A picked clip moves to the front, which the later cases
  // count on. A filter shows its clips in that order too.
  const std::vector<Case> cases = {
      {"↓ and Enter paste the clip below the newest", {"Down", "Return"}, Effect::kPastes, kOlder},
      {"↑ goes back up", {"Down", "Down", "Up", "Return"}, Effect::kPastes, kNewest},
      {"Ctrl+3 pastes the third clip, formatting on offer", {"ctrl+3"}, Effect::kPastes, kRich},
      {"Shift+Enter pastes it as plain text", {"shift+Return"}, Effect::kPastesPlain, kRich},
      {"Tab: Text", {"Tab", "Return"}, Effect::kPastes, kNewest},
      {"Shift+Tab from All wraps to Colors", {"shift+Tab", "Return"}, Effect::kPastes, kColor},
      {"Shift+Tab twice: Links", {"shift+Tab", "shift+Tab", "Return"}, Effect::kPastes, kLink},
      {"Tab four times: Files; Ctrl+C copies only", {"Tab", "Tab", "Tab", "Tab", "ctrl+c"}, Effect::kCopies, kFile},
      {"Tab eight times wraps from Colors through All to Text",
       {"Tab", "Tab", "Tab", "Tab", "Tab", "Tab", "Tab", "Tab", "Return"},
       Effect::kPastes,
       kNewest},
      {"Backspace in the empty search goes back to All",
       {"Tab", "Tab", "BackSpace", "Return"},
       Effect::kPastes,
       kNewest},
      {"Esc hides the panel", {"Escape"}, Effect::kHides, ""},
      {"Ctrl+, opens the settings", {"ctrl+comma"}, Effect::kOpensSettings, ""},
      {"Ctrl+P keeps the panel after a copy", {"ctrl+p", "ctrl+c"}, Effect::kKeepsOnTop, kNewest},
      {"Esc closes the open keys list first", {"Escape"}, Effect::kClosesKeysList, kNewest},
      {"Ctrl+Del deletes the selected clip", {"Down", "Down", "ctrl+Delete", "Escape"}, Effect::kDeletes, kLink},
      {"Ctrl+Shift+Del once only arms: Ctrl+Del deletes one",
       {"ctrl+shift+Delete", "ctrl+Delete", "Escape"},
       Effect::kDeletes,
       kNewest},
      {"Ctrl+Shift+Del twice deletes all",
       {"ctrl+shift+Delete", "ctrl+shift+Delete", "Escape"},
       Effect::kDeletesAll,
       ""},
  };

  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto panel = show_over_field();
    ASSERT_TRUE(panel) << "no panel over the text field";
    if (c.effect == Effect::kClosesKeysList) {
      ASSERT_NO_FATAL_FAILURE(open_keys_list(*panel));
    }
    const std::string count_before = clip_count();
    ASSERT_TRUE(press(c.keys));

    switch (c.effect) {
      case Effect::kClosesKeysList:
        EXPECT_TRUE(keys_list_closed()) << "the keys list still shows";
        // The panel still has the keys: Enter pastes, where after a hide
        // it would reach the text field.
        ASSERT_TRUE(press({"Return"}));
        [[fallthrough]];
      case Effect::kPastes:
      case Effect::kPastesPlain:
        // A key that reached the text field instead, or a paste where none
        // was asked for, shows in what the field holds.
        pasted += c.clip;
        EXPECT_EQ(field_becomes(pasted), pasted);
        EXPECT_EQ(html_offered(), c.effect == Effect::kPastes && c.clip == kRich);
        EXPECT_TRUE(panel_hidden());
        break;
      case Effect::kCopies:
        EXPECT_TRUE(eventually([&] { return on_clipboard(c.clip) == c.clip; }, 30s)) << on_clipboard(c.clip);
        EXPECT_TRUE(panel_hidden());
        break;
      case Effect::kKeepsOnTop: {
        EXPECT_TRUE(eventually([&] { return on_clipboard(c.clip) == c.clip; }, 30s)) << on_clipboard(c.clip);
        // The copy gives the focus back to the field; a pinned panel stays
        // shown, and so can take it again.
        auto field = shown_window("Notes");
        ASSERT_TRUE(field);
        ASSERT_TRUE(eventually([&] { return active_window() == field->id; }, 30s));
        activate(panel->id);
        ASSERT_TRUE(focused("Tessary")) << "the pinned panel did not stay shown";
        // Unpinned, the next copy hides it.
        ASSERT_TRUE(press({"ctrl+p", "ctrl+c"}));
        EXPECT_TRUE(panel_hidden()) << "the panel stayed pinned after a second Ctrl+P";
        break;
      }
      case Effect::kHides:
        EXPECT_TRUE(panel_hidden());
        break;
      case Effect::kOpensSettings:
        EXPECT_TRUE(focused("Tessary Settings")) << "no settings window in front";
        close_settings();
        break;
      case Effect::kDeletes:
        EXPECT_EQ(await_row("SELECT count(*) FROM clips WHERE text = '" + c.clip + "'", "0"), "0");
        EXPECT_EQ(clip_count(), std::to_string(std::stoi(count_before) - 1));
        EXPECT_TRUE(panel_hidden());
        break;
      case Effect::kDeletesAll:
        EXPECT_EQ(await_row("SELECT count(*) FROM clips", "0"), "0");
        EXPECT_TRUE(panel_hidden());
        break;
    }
    if (HasFailure()) break;
  }
}

}  // namespace
}  // namespace tessary::e2e
