#include "clipboard_contract.h"

#include <atomic>

#include "clipboard/clipboard_image.h"
#include "clipboard/open_clipboard.h"
#include "clipboard/read_clipboard.h"
#include "clipboard/write_clipboard.h"
#include "prerequisite.h"

namespace tessary::platform::contract {
namespace {

const std::vector<std::uint8_t> kPng = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n',
                                        0,    0,   0,   13,  'I',  'H',  'D',  'R'};

// Hands over the bytes it is given instead of decoding, and a fixed
// encoding: the suite checks the transport, not the codec.
struct PassThroughCodec {
  std::vector<std::uint8_t> given;
  ImageCodec codec() {
    auto take = [this](std::span<const std::uint8_t> b) -> Result<RgbaImage> {
      given.assign(b.begin(), b.end());
      return RgbaImage{1, 1, {0, 0, 0, 255}};
    };
    return ImageCodec{take, [](const RgbaImage&) -> Result<std::vector<std::uint8_t>> { return kPng; }, take};
  }
};

std::string big_text(std::size_t size) {
  std::string text;
  text.reserve(size);
  for (std::size_t i = 0; text.size() < size; ++i) text += "line " + std::to_string(i) + " \u00e9\n";
  return text;
}

}  // namespace

void ClipboardContract::SetUp() {
  auto env = GetParam().make();
  SKIP_OR_FAIL_UNLESS(env) << env.error();
  env_ = std::move(*env);
  platform_ = env_.backend->platform();
}

TEST_P(ClipboardContract, ReadsTextCopiedByAnotherApp) {
  const std::string text = "h\u00e9llo \U0001F600\r\nsecond line";
  other().copy_text(text);
  const auto reading = read_clipboard(clipboard(), sleeper());
  EXPECT_FALSE(reading.excluded);
  EXPECT_EQ(reading.contents.text, text);
  EXPECT_TRUE(reading.contents.file_paths.empty());
}

TEST_P(ClipboardContract, ReadsLargeText) {
  const std::string text = big_text(1 << 20);
  other().copy_text(text);
  EXPECT_EQ(read_clipboard(clipboard(), sleeper()).contents.text, text);
}

TEST_P(ClipboardContract, ReadsHtmlFragment) {
  other().copy_html("<p>caf\u00e9 <b>bold</b></p>");
  EXPECT_EQ(read_clipboard(clipboard(), sleeper()).contents.html, "<p>caf\u00e9 <b>bold</b></p>");
}

TEST_P(ClipboardContract, ReadsRichText) {
  other().copy_rtf("{\\rtf1\\ansi hello}");
  EXPECT_EQ(read_clipboard(clipboard(), sleeper()).contents.rtf, "{\\rtf1\\ansi hello}");
}

TEST_P(ClipboardContract, ReadsFilePaths) {
  const std::vector<std::string> paths = {"/tmp/a b.txt", "/tmp/caf\u00e9/r\u00e9sum\u00e9.pdf", "/tmp/100%"};
  other().copy_files(paths);
  EXPECT_EQ(read_clipboard(clipboard(), sleeper()).contents.file_paths, paths);
}

TEST_P(ClipboardContract, ReadsPngBytes) {
  other().copy_png(kPng);
  PassThroughCodec codec;
  auto image = read_clipboard_image(clipboard(), sleeper(), codec.codec());
  ASSERT_TRUE(image) << image.error();
  EXPECT_EQ(codec.given, kPng);
}

TEST_P(ClipboardContract, ExcludesWhatPasswordManagersMark) {
  other().copy_secret("hunter2");
  EXPECT_TRUE(read_clipboard(clipboard(), sleeper()).excluded);
  other().copy_text("hunter2");
  EXPECT_FALSE(read_clipboard(clipboard(), sleeper()).excluded);
}

TEST_P(ClipboardContract, OurTextWithRichFormatsReachesOthers) {
  const std::string text = "tab\there \U0001F600";
  ASSERT_TRUE(write_clipboard(clipboard(), sleeper(), text, std::string("{\\rtf1 x}"),
                              std::string("<i>x</i>")));
  EXPECT_EQ(other().paste_text(), text);
  EXPECT_EQ(other().paste_rtf(), "{\\rtf1 x}");
  EXPECT_EQ(other().paste_html(), "<i>x</i>");

  const auto reading = read_clipboard(clipboard(), sleeper());
  EXPECT_EQ(reading.contents.text, text);
  EXPECT_EQ(reading.contents.rtf, "{\\rtf1 x}");
  EXPECT_EQ(reading.contents.html, "<i>x</i>");
}

TEST_P(ClipboardContract, OurPlainTextReplacesRichFormats) {
  other().copy_html("<b>old</b>");
  ASSERT_TRUE(write_clipboard(clipboard(), sleeper(), "plain", std::nullopt, std::nullopt));
  EXPECT_EQ(other().paste_text(), "plain");
  EXPECT_EQ(other().paste_html(), std::nullopt);
  EXPECT_EQ(read_clipboard(clipboard(), sleeper()).contents.html, std::nullopt);
}

TEST_P(ClipboardContract, OurLargeTextReachesOthers) {
  const std::string text = big_text(4 << 20);
  ASSERT_TRUE(write_clipboard(clipboard(), sleeper(), text, std::nullopt, std::nullopt));
  EXPECT_EQ(other().paste_text(), text);
}

TEST_P(ClipboardContract, OurFilesReachOthersAlsoAsTheirPaths) {
  const std::vector<std::string> paths = {"/tmp/one", "/tmp/two words/caf\u00e9"};
  ASSERT_TRUE(write_clipboard_files(clipboard(), sleeper(), paths));
  EXPECT_EQ(other().paste_files(), paths);
  EXPECT_EQ(other().paste_text(), "/tmp/one\n/tmp/two words/caf\u00e9");
  EXPECT_EQ(read_clipboard(clipboard(), sleeper()).contents.file_paths, paths);
}

// A write made only while the clipboard is unchanged: a copy made after the
// number was read stands, and one made before it does not stop the write.
TEST_P(ClipboardContract, AConditionalWriteNeverReplacesANewerCopy) {
  other().copy_text("older");
  const std::uint64_t seen = clipboard().sequence_number();
  other().copy_text("newer");
  EXPECT_FALSE(write_clipboard(clipboard(), sleeper(), "put back", std::nullopt, std::nullopt, seen));
  EXPECT_EQ(other().paste_text(), "newer");

  const std::uint64_t now = clipboard().sequence_number();
  ASSERT_TRUE(write_clipboard(clipboard(), sleeper(), "put back", std::nullopt, std::nullopt, now));
  EXPECT_EQ(other().paste_text(), "put back");
  EXPECT_NE(clipboard().sequence_number(), now);
}

// Data made only when asked for reaches others as if it had been set, and
// a clipboard emptied with nothing set holds nothing.
TEST_P(ClipboardContract, DeferredDataIsMadeWhenAskedAndAnEmptiedClipboardHoldsNothing) {
  std::atomic<int> renders{0};  // made on another thread
  ASSERT_TRUE(open_clipboard(clipboard(), sleeper(), kTextOpenRetry));
  ASSERT_TRUE(clipboard().empty());
  const FormatId png = clipboard().register_format(kFormatNamePng);
  ASSERT_TRUE(clipboard().set_data_deferred(png, [&renders]() -> std::optional<std::vector<std::uint8_t>> {
    ++renders;
    return kPng;
  }));
  clipboard().close();
  EXPECT_EQ(renders.load(), 0);
  EXPECT_EQ(other().paste_png(), kPng);
  EXPECT_GE(renders.load(), 1);

  const std::uint64_t before = clipboard().sequence_number();
  ASSERT_TRUE(open_clipboard(clipboard(), sleeper(), kTextOpenRetry));
  ASSERT_TRUE(clipboard().empty_if_unchanged(before));
  EXPECT_TRUE(clipboard().close());
  EXPECT_EQ(other().paste_png(), std::nullopt);
  EXPECT_EQ(other().paste_text(), std::nullopt);
  EXPECT_NE(clipboard().sequence_number(), before);
}

TEST_P(ClipboardContract, OurImageReachesOthersAsPng) {
  PassThroughCodec codec;
  ASSERT_TRUE(write_clipboard_image(clipboard(), sleeper(), codec.codec(), RgbaImage{1, 1, {9, 8, 7, 255}}));
  EXPECT_EQ(other().paste_png(), kPng);
  auto image = read_clipboard_image(clipboard(), sleeper(), codec.codec());
  ASSERT_TRUE(image) << image.error();
  EXPECT_EQ(codec.given, kPng);
}

TEST_P(ClipboardContract, SequenceNumberCountsEveryChange) {
  const auto start = clipboard().sequence_number();
  other().copy_text("one");
  const auto after_copy = clipboard().sequence_number();
  EXPECT_NE(after_copy, start);

  ASSERT_TRUE(write_clipboard(clipboard(), sleeper(), "two", std::nullopt, std::nullopt));
  // Read right after the write: the program marks its own write with it.
  const auto after_write = clipboard().sequence_number();
  EXPECT_NE(after_write, after_copy);

  // Reading, by us or by others, is no change.
  (void)read_clipboard(clipboard(), sleeper());
  EXPECT_EQ(other().paste_text(), "two");
  EXPECT_EQ(clipboard().sequence_number(), after_write);

  other().copy_text("three");
  EXPECT_NE(clipboard().sequence_number(), after_write);
}

TEST_P(ClipboardContract, TellsAnOwnerThatQuitFromANewCopy) {
  using Kind = ClipboardChange::Kind;
  other().copy_text("going away");
  const auto copied = clipboard().sequence_number();
  EXPECT_EQ(clipboard().latest_change(), (ClipboardChange{copied, Kind::new_contents, 0}));

  other().quit();
  const ClipboardChange gone = clipboard().latest_change();
  EXPECT_NE(gone.sequence, copied);
  EXPECT_EQ(gone.sequence, clipboard().sequence_number());
  EXPECT_EQ(gone.kind, Kind::owner_gone);
  EXPECT_EQ(gone.lost_sequence, copied);
  EXPECT_EQ(other().paste_text(), std::nullopt);
  EXPECT_EQ(read_clipboard(clipboard(), sleeper()).contents.text, std::nullopt);

  // Whoever fills it next, we included, brings new contents.
  ASSERT_TRUE(write_clipboard(clipboard(), sleeper(), "back again", std::nullopt, std::nullopt));
  EXPECT_EQ(clipboard().latest_change(), (ClipboardChange{clipboard().sequence_number(), Kind::new_contents, 0}));
  EXPECT_EQ(other().paste_text(), "back again");
}

// A standby changes nothing until the application holding the clipboard
// quits; then it is there at once, as our own change, unless that
// application's copy was replaced first or the standby was dropped.
TEST_P(ClipboardContract, AStandbyLandsTheMomentItsOwnerQuits) {
  using Kind = ClipboardChange::Kind;
  enum class Then { nothing, newer_copy, cancelled };
  for (Then then : {Then::nothing, Then::newer_copy, Then::cancelled}) {
    SCOPED_TRACE(static_cast<int>(then));
    other().copy_text("held by its application");
    const auto held = clipboard().sequence_number();
    ASSERT_TRUE(write_clipboard(clipboard(), sleeper(), "kept copy", std::nullopt, std::nullopt,
                                WriteCondition(held, true)));
    EXPECT_EQ(clipboard().sequence_number(), held);
    EXPECT_EQ(other().paste_text(), "held by its application");
    if (then == Then::newer_copy) other().copy_text("newer");
    if (then == Then::cancelled) clipboard().cancel_standby();
    const auto quitting = clipboard().sequence_number();

    other().quit();
    const ClipboardChange change = clipboard().latest_change();
    if (then == Then::nothing) {
      EXPECT_EQ(change.kind, Kind::kept);
      EXPECT_EQ(change.lost_sequence, held);
      EXPECT_EQ(other().paste_text(), "kept copy");
    } else {
      EXPECT_EQ(change, (ClipboardChange{clipboard().sequence_number(), Kind::owner_gone, quitting}));
      EXPECT_EQ(other().paste_text(), std::nullopt);
    }
  }
  // A standby for contents that are gone already is refused.
  const auto now = clipboard().sequence_number();
  other().copy_text("after");
  EXPECT_FALSE(write_clipboard(clipboard(), sleeper(), "late", std::nullopt, std::nullopt, WriteCondition(now, true)));
  EXPECT_EQ(other().paste_text(), "after");
}

// xterm and its kin paste the primary selection: a paste into them lends it
// our write, and whatever was selected before comes back (nothing included)
// once the paste was taken.
TEST_P(ClipboardContract, PrimaryLentToAPasteComesBackOnceTaken) {
  for (const std::optional<std::string>& selected : {std::optional<std::string>("selected elsewhere"),
                                                     std::optional<std::string>()}) {
    SCOPED_TRACE(selected.value_or("<nothing selected>"));
    if (selected) other().select_text(*selected);
    else other().select_nothing();
    ASSERT_TRUE(write_clipboard(clipboard(), sleeper(), "our paste", std::nullopt, std::nullopt));
    // The window pasted into is not known: the first paste ends the lend.
    ASSERT_TRUE(clipboard().offer_as_primary(0));

    EXPECT_EQ(other().paste_primary(), "our paste");
    EXPECT_EQ(other().paste_primary(), selected);
    EXPECT_EQ(other().paste_text(), "our paste");
  }
}

// Programs that read the primary selection whenever it changes hands get
// the paste too, without ending the lend: the window pasted into still
// finds the paste there, and the selection comes back once it took it.
TEST_P(ClipboardContract, PrimaryLentToAWindowStaysUntilThatWindowTookIt) {
  other().select_text("selected elsewhere");
  ASSERT_TRUE(write_clipboard(clipboard(), sleeper(), "our paste", std::nullopt, std::nullopt));
  ASSERT_TRUE(clipboard().offer_as_primary(other().window()));

  EXPECT_EQ(other().sync_tool_reads_primary(), "our paste");
  EXPECT_EQ(other().sync_tool_reads_primary(), "our paste");
  EXPECT_EQ(other().paste_primary(), "our paste");
  EXPECT_EQ(other().paste_primary(), "selected elsewhere");
  EXPECT_EQ(other().sync_tool_reads_primary(), "selected elsewhere");
}

TEST_P(ClipboardContract, OpenIsExclusiveBetweenOurThreads) {
  ASSERT_TRUE(clipboard().open());
  bool opened_elsewhere = true;
  std::thread([&] { opened_elsewhere = clipboard().open(); }).join();
  clipboard().close();
  EXPECT_FALSE(opened_elsewhere);
  std::thread([&] {
    opened_elsewhere = clipboard().open();
    if (opened_elsewhere) clipboard().close();
  }).join();
  EXPECT_TRUE(opened_elsewhere);
}

}  // namespace tessary::platform::contract
