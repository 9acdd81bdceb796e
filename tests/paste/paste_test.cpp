// paste_clip over the fake platform: what reaches the clipboard, the marker,
// the target, the keystrokes and the log line.
#include <cerrno>
#include <cstring>

#include <gtest/gtest.h>

#include "app/paste/paste_worker.h"
#include "paste_fixture.h"

namespace tessary {
namespace {

using platform::FakeClipboard;
using testing_support::format_name;
using testing_support::PasteTest;
using testing_support::rejected;
using testing_support::resolved;
using testing_support::two_pixel_png;
using std::chrono::milliseconds;

// One format case: the clip kind, whether the text carries rich content, the action as JSON, the
// format names expected on the clipboard, and whether Ctrl+V should be typed.
struct FormatCase {
  std::string name;
  ClipKind kind;
  bool rich;
  std::string action;  // JSON
  std::set<std::string> formats;
  bool keys;
};

class PasteFormatsTest : public PasteTest, public ::testing::WithParamInterface<FormatCase> {};

TEST_P(PasteFormatsTest, WritesTheExpectedFormatsAndMarksThemOwn) {
  const FormatCase& c = GetParam();
  Clip clip;
  switch (c.kind) {
    case ClipKind::text:
      // The rich variant carries RTF and HTML alongside the plain text.
      clip = c.rich ? add_text("bold", RichContent{"{\\rtf1 \\b bold}", "<b>bold</b>"}) : add_text("bold");
      break;
    case ClipKind::file: clip = add_files({"/home/me/a.txt", "/home/me/b.txt"}); break;
    case ClipKind::image: clip = add_image(two_pixel_png()); break;
  }
  // A newer clip pushes the pasted one off the front, so the front_id check shows that the paste
  // moves it back to the front.
  add_text("newer");
  state_->paste_target.set(Focus{kTarget});

  EXPECT_EQ(paste(clip.id, c.action), resolved("null"));

  std::set<std::string> written;
  // Format ids are turned into the names format_name uses, so the set compares directly with the
  // case's names.
  for (platform::FormatId id : backend_.clipboard.formats()) written.insert(format_name(backend_.clipboard, id));
  EXPECT_EQ(written, c.formats);
  if (c.formats.count(platform::kFormatNameRtf)) {
    const std::string rtf = "{\\rtf1 \\b bold}";
    std::vector<std::uint8_t> expected(rtf.begin(), rtf.end());
    // The RTF is expected with a trailing NUL byte.
    expected.push_back(0);
    EXPECT_EQ(backend_.clipboard.contents(std::string(platform::kFormatNameRtf)), expected);
  }
  // own_write must equal the clipboard's sequence number after the write, which is how the watcher
  // recognises the change as the program's own.
  EXPECT_EQ(state_->own_write.snapshot(), backend_.clipboard.sequence_number());
  EXPECT_EQ(front_id(), clip.id);
  EXPECT_FALSE(panel_->visible());
  EXPECT_EQ(backend_.windows.foreground_window(), kTarget);
  EXPECT_EQ(backend_.input.sent(), c.keys ? ctrl_v() : std::vector<platform::KeyInput>{});
}

// Three actions write every rich format and type Ctrl+V: null, "default" and the unknown "Plain".
// So "Plain" does not select the "plain" action, which writes text only. "copy" writes every
// format but types nothing, files write a file drop plus text, and an image copy writes DIB and
// PNG.
INSTANTIATE_TEST_SUITE_P(
    Kinds, PasteFormatsTest,
    ::testing::Values(
        FormatCase{"rich", ClipKind::text, true, "null", {"text", "Rich Text Format", "HTML Format"}, true},
        FormatCase{"rich_named", ClipKind::text, true, "\"default\"", {"text", "Rich Text Format", "HTML Format"},
                   true},
        FormatCase{"unknown_action", ClipKind::text, true, "\"Plain\"",
                   {"text", "Rich Text Format", "HTML Format"}, true},
        FormatCase{"plain", ClipKind::text, true, "\"plain\"", {"text"}, true},
        FormatCase{"copy", ClipKind::text, true, "\"copy\"", {"text", "Rich Text Format", "HTML Format"}, false},
        FormatCase{"not_rich", ClipKind::text, false, "null", {"text"}, true},
        FormatCase{"files", ClipKind::file, false, "null", {"files", "text"}, true},
        FormatCase{"image", ClipKind::image, false, "\"copy\"", {"dib", "PNG"}, false}),
    [](const auto& info) { return info.param.name; });

// With the clipboard unopenable the reply is a rejection, yet the marker still matches the
// sequence number. The panel stays, the clip keeps its place, the target is kept and no keys are
// sent.
TEST_F(PasteTest, FailedWriteIsStillMarkedAndLeavesTheRestAlone) {
  const Clip clip = add_text("text");
  add_text("newer");
  state_->paste_target.set(Focus{kTarget});
  backend_.clipboard.set_open_blocked(true);

  EXPECT_EQ(paste(clip.id), rejected("Couldn't write to the clipboard."));
  EXPECT_EQ(state_->own_write.snapshot(), backend_.clipboard.sequence_number());
  EXPECT_TRUE(panel_->visible());
  EXPECT_NE(front_id(), clip.id);
  EXPECT_EQ(state_->paste_target.snapshot(), Focus{kTarget});
  EXPECT_TRUE(backend_.input.sent().empty());
}

TEST_F(PasteTest, PartlyWrittenClipboardIsMarkedWithItsNewNumber) {
  // Rich content with RTF but no HTML. Making the RTF write fail leaves a partly written
  // clipboard.
  const Clip clip = add_text("bold", RichContent{"{\\rtf1 bold}", std::nullopt});
  const std::uint64_t before = backend_.clipboard.sequence_number();
  backend_.clipboard.fail_set(std::string(platform::kFormatNameRtf));

  EXPECT_EQ(paste(clip.id), rejected("Couldn't write to the clipboard."));
  // Something was written before the RTF failed, since the sequence number moved, and the marker
  // follows the new number.
  EXPECT_NE(backend_.clipboard.sequence_number(), before);
  EXPECT_EQ(state_->own_write.snapshot(), backend_.clipboard.sequence_number());
}

TEST_F(PasteTest, UnreadableImageFileLeavesClipboardAndMarker) {
  const Clip clip = add_image(std::nullopt);
  // A missing image file fails before the clipboard is touched: the rejection is the ENOENT text,
  // no marker is set and empty is never called.
  EXPECT_EQ(paste(clip.id), rejected(std::strerror(ENOENT)));
  EXPECT_FALSE(state_->own_write.snapshot().has_value());
  EXPECT_EQ(backend_.clipboard.empty_calls(), 0);
  EXPECT_TRUE(panel_->visible());
}

TEST_F(PasteTest, UndecodableImageIsAFailedWrite) {
  // Unlike a missing file, bytes that do not decode as PNG count as a failed clipboard write, so
  // the marker is set.
  const Clip clip = add_image(std::vector<std::uint8_t>{'n', 'o', 't', ' ', 'p', 'n', 'g'});
  EXPECT_EQ(paste(clip.id), rejected("Couldn't write to the clipboard."));
  EXPECT_EQ(state_->own_write.snapshot(), backend_.clipboard.sequence_number());
}

TEST_F(PasteTest, UnknownClipChangesNothing) {
  add_text("a");
  // No clip has id 99, so nothing is written, marked or hidden.
  EXPECT_EQ(paste(99), rejected("clip not found"));
  EXPECT_FALSE(state_->own_write.snapshot().has_value());
  EXPECT_TRUE(backend_.clipboard.formats().empty());
  EXPECT_TRUE(panel_->visible());
}

// Held RWin and LShift are released before Ctrl+V, in the order LShift then RWin. Held LControl
// gets no release because Ctrl+V presses Control anyway. Everything goes out in one batch.
TEST_F(PasteTest, HeldModifiersAreReleasedFirst) {
  const Clip clip = add_text("a");
  backend_.input.set_key_down(platform::kVkRWin, true);
  backend_.input.set_key_down(platform::kVkLShift, true);
  backend_.input.set_key_down(platform::kVkLControl, true);  // Ctrl is pressed anyway

  EXPECT_EQ(paste(clip.id), resolved("null"));
  std::vector<platform::KeyInput> expected = {{platform::kVkLShift, true}, {platform::kVkRWin, true}};
  for (auto k : ctrl_v()) expected.push_back(k);
  EXPECT_EQ(backend_.input.sent(), expected);
  EXPECT_EQ(backend_.input.batches(), 1);
}

// Terminals read Ctrl+V as a control character: each gets its own paste
// keystroke, always sent while the program's shortcut (which Ctrl+Shift+V
// is by default) is let go, and xterm's Shift+Insert finds the clip on the
// primary selection, even after a selection sync tool read it there, which
// holds the user's selection again afterwards.
struct TerminalCase {
  // Matched against the class of the window in front.
  std::u16string window_class;
  std::vector<platform::KeyInput> keys;
  // Whether the terminal pastes from the primary selection, so the clip must be found there when
  // the keys arrive.
  bool primary;
};

class PasteKeysTest : public PasteTest, public ::testing::WithParamInterface<TerminalCase> {};

TEST_P(PasteKeysTest, TheWindowInFrontGetsItsOwnPasteKeystroke) {
  const TerminalCase& c = GetParam();
  constexpr platform::WindowHandle kTerminal = 555;
  backend_.windows.add_window({kTerminal, c.window_class, u"shell", 5555, 5556, false});
  backend_.windows.activate(kTerminal);
  const Clip clip = add_text("echo pasted");
  // The user's primary selection before the paste; the final check requires it to be held again
  // afterwards.
  const FakeClipboard::Bytes selected = {'s', 0, 0, 0};
  backend_.clipboard.select_in_other_app({{platform::kFormatUnicodeText, selected}});
  // The held LShift is released first, so expected begins with its release.
  backend_.input.set_key_down(platform::kVkLShift, true);
  std::vector<bool> let_go;
  std::optional<FakeClipboard::Bytes> pasted_primary;
  // Runs at each send. It records whether the shortcuts are let go at that moment, and for primary
  // cases lets a sync tool read the selection before the terminal pastes from it.
  backend_.input.on_send([&] {
    let_go.push_back(host_->shortcuts_let_go());
    if (!c.primary) return;
    // A sync tool reads the selection as it changes hands; the terminal
    // pastes on its keystroke.
    constexpr platform::WindowHandle kSyncTool = 777;
    (void)backend_.clipboard.paste_primary(platform::kFormatUnicodeText, kSyncTool);
    pasted_primary = backend_.clipboard.paste_primary(platform::kFormatUnicodeText, kTerminal);
  });

  EXPECT_EQ(paste(clip.id), resolved("null"));
  std::vector<platform::KeyInput> expected = {{platform::kVkLShift, true}};
  expected.insert(expected.end(), c.keys.begin(), c.keys.end());
  EXPECT_EQ(backend_.input.sent(), expected);
  // Exactly one send happened, with the shortcuts let go during it, and they are held again once
  // the paste returns.
  EXPECT_EQ(let_go, std::vector<bool>{true});
  EXPECT_FALSE(host_->shortcuts_let_go());
  if (c.primary) {
    ASSERT_TRUE(pasted_primary.has_value());
    EXPECT_EQ(pasted_primary, backend_.clipboard.contents(platform::kFormatUnicodeText));
  }
  EXPECT_EQ(backend_.clipboard.primary_contents(platform::kFormatUnicodeText), selected);
}

constexpr platform::VirtualKey kInsert = 0x2D;
// Modifiers are pressed first and released in reverse order.
const std::vector<platform::KeyInput> kCtrlShiftV = {{platform::kVkControl, false}, {platform::kVkShift, false},
                                                      {platform::kVkV, false},       {platform::kVkV, true},
                                                      {platform::kVkShift, true},    {platform::kVkControl, true}};
const std::vector<platform::KeyInput> kCtrlV = {
    {platform::kVkControl, false}, {platform::kVkV, false}, {platform::kVkV, true}, {platform::kVkControl, true}};
const std::vector<platform::KeyInput> kShiftInsert = {
    {platform::kVkShift, false}, {kInsert, false}, {kInsert, true}, {platform::kVkShift, true}};

// The Ctrl+Shift+V group and the xterm family with Shift+Insert and primary are listed by class.
// Gedit gets plain Ctrl+V, and so does "xterm-like", so a class that merely contains xterm does
// not select Shift+Insert.
INSTANTIATE_TEST_SUITE_P(
    Terminals, PasteKeysTest,
    ::testing::Values(TerminalCase{u"Xfce4-terminal", kCtrlShiftV, false},
                      TerminalCase{u"Gnome-terminal", kCtrlShiftV, false},
                      TerminalCase{u"konsole", kCtrlShiftV, false}, TerminalCase{u"kitty", kCtrlShiftV, false},
                      TerminalCase{u"Alacritty", kCtrlShiftV, false},
                      TerminalCase{u"XTerm", kShiftInsert, true}, TerminalCase{u"UXTerm", kShiftInsert, true},
                      TerminalCase{u"URxvt", kShiftInsert, true},
                      TerminalCase{u"Gedit", kCtrlV, false},
                      TerminalCase{u"xterm-like", kCtrlV, false}));

// When the target is already in front, only kSettlePause is slept, and the log's after= field
// reports that total.
TEST_F(PasteTest, TargetInFrontAtOnceWaitsOnlyTheSettlePause) {
  const Clip clip = add_text("a");
  state_->paste_target.set(Focus{kTarget});
  std::string log;
  EXPECT_EQ(paste(clip.id, "null", &log), resolved("null"));
  EXPECT_EQ(backend_.sleeper.sleeps(), std::vector<milliseconds>{kSettlePause});
  EXPECT_NE(log.find("tessary: paste target=Some(Focus(132456)) frontmost=Some(Focus(132456)) after=45ms "
                     "trusted=true post_events=true posted=Ok(())\n"),
            std::string::npos)
      << log;
}

// With no target, no window call is made, kNoTargetPause is slept, and the keys go to whatever
// window is in front.
TEST_F(PasteTest, NoTargetWaitsEightyAndTypesIntoWhateverIsInFront) {
  const Clip clip = add_text("a");
  backend_.windows.activate(kTarget);
  std::string log;
  EXPECT_EQ(paste(clip.id, "null", &log), resolved("null"));
  EXPECT_TRUE(backend_.windows.calls().empty());
  EXPECT_EQ(backend_.sleeper.sleeps(), std::vector<milliseconds>{kNoTargetPause});
  EXPECT_EQ(backend_.input.sent(), ctrl_v());
  EXPECT_NE(log.find("paste target=None frontmost=Some(Focus(132456)) after=80ms"), std::string::npos) << log;
}

// last_foreground is used when paste_target is unset and is left in place, unlike paste_target,
// which is cleared after use.
TEST_F(PasteTest, LastForegroundStandsInForAMissingTarget) {
  const Clip clip = add_text("a");
  state_->last_foreground.set(Focus{kTarget});
  std::string log;
  EXPECT_EQ(paste(clip.id, "null", &log), resolved("null"));
  EXPECT_EQ(backend_.windows.foreground_window(), kTarget);
  EXPECT_EQ(state_->last_foreground.snapshot(), Focus{kTarget});
  EXPECT_NE(log.find("paste target=Some(Focus(132456))"), std::string::npos) << log;
}

// When foregrounding is refused, the full kTargetWait passes before the settle pause. The keys
// still go to the window in front, 5, and after= reports 645ms, the total slept.
TEST_F(PasteTest, TargetThatNeverComesForwardGetsTheKeysAfterTheWait) {
  const Clip clip = add_text("a");
  backend_.windows.add_window({5, u"Term", u"shell", 77, 78, false});
  backend_.windows.activate(5);
  backend_.windows.set_foregrounding(platform::FakeWindows::Foregrounding::refused);
  state_->paste_target.set(Focus{kTarget});
  std::string log;

  EXPECT_EQ(paste(clip.id, "null", &log), resolved("null"));
  const auto sleeps = backend_.sleeper.sleeps();
  ASSERT_FALSE(sleeps.empty());
  EXPECT_EQ(sleeps.back(), kSettlePause);
  EXPECT_EQ(backend_.sleeper.total_slept(), kTargetWait + kSettlePause);
  EXPECT_EQ(backend_.input.sent(), ctrl_v());
  EXPECT_NE(log.find("paste target=Some(Focus(132456)) frontmost=Some(Focus(5)) after=645ms"), std::string::npos)
      << log;
}

// The target comes to front during the third poll sleep, so exactly three kTargetPoll sleeps
// precede the settle pause.
TEST_F(PasteTest, TargetComingForwardDuringTheWaitEndsIt) {
  const Clip clip = add_text("a");
  backend_.windows.set_foregrounding(platform::FakeWindows::Foregrounding::refused);
  state_->paste_target.set(Focus{kTarget});
  int polls = 0;
  backend_.sleeper.on_sleep([&] {
    if (++polls == 3) backend_.windows.activate(kTarget);
  });
  EXPECT_EQ(paste(clip.id), resolved("null"));
  EXPECT_EQ(backend_.sleeper.sleeps(), (std::vector<milliseconds>{kTargetPoll, kTargetPoll, kTargetPoll, kSettlePause}));
}

// Only two of the four key events go out. The clip has already moved to the front before the
// failure, and the log records the Err.
TEST_F(PasteTest, KeysThatDoNotAllGoOutFailAfterTheMove) {
  const Clip clip = add_text("a");
  add_text("newer");
  backend_.input.limit_sends(2);
  std::string log;
  EXPECT_EQ(paste(clip.id, "null", &log), rejected("failed to send Ctrl+V"));
  EXPECT_EQ(front_id(), clip.id);
  EXPECT_NE(log.find("posted=Err(\"failed to send Ctrl+V\")\n"), std::string::npos) << log;
}

// With auto_paste off, the clip is written and moved to the front with no keys and no waits.
TEST_F(PasteTest, AutomaticPasteOffOnlyCopies) {
  Settings s;
  s.auto_paste = false;
  state_->settings.set(s);
  const Clip clip = add_text("a");
  add_text("newer");
  EXPECT_EQ(paste(clip.id), resolved("null"));
  EXPECT_TRUE(backend_.input.sent().empty());
  EXPECT_TRUE(backend_.sleeper.sleeps().empty());
  EXPECT_EQ(front_id(), clip.id);
}

// A pinned panel stays visible, the target is still brought to front, and paste_target is cleared.
TEST_F(PasteTest, PinnedPanelStaysAndTheTargetIsUsedUp) {
  const Clip clip = add_text("a");
  state_->pinned.store(true);
  backend_.windows.add_window({5, u"Term", u"shell", 77, 78, false});
  backend_.windows.activate(5);
  state_->paste_target.set(Focus{kTarget});

  EXPECT_EQ(paste(clip.id, "\"copy\""), resolved("null"));
  EXPECT_TRUE(panel_->visible());
  EXPECT_EQ(backend_.windows.foreground_window(), kTarget);
  EXPECT_FALSE(state_->paste_target.snapshot().has_value());
}

TEST(PasteLogLine, MatchesTheKnownForm) {
  EXPECT_EQ(paste_log_line(Focus{132456}, Focus{132456}, 118, Status{}),
            "paste target=Some(Focus(132456)) frontmost=Some(Focus(132456)) after=118ms trusted=true "
            "post_events=true posted=Ok(())");
  // Quotes and the newline in the error text come out escaped inside Err("...").
  EXPECT_EQ(paste_log_line(std::nullopt, std::nullopt, 0, error("say \"no\"\n")),
            "paste target=None frontmost=None after=0ms trusted=true post_events=true "
            "posted=Err(\"say \\\"no\\\"\\n\")");
  // The all-ones handle prints as -1, so the value is formatted as a signed 64-bit number.
  EXPECT_EQ(describe_focus(Focus{0xFFFFFFFFFFFFFFFFull}), "Some(Focus(-1))");
}

}  // namespace
}  // namespace tessary
