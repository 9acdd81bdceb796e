/*
 * Exercises write_clipboard and write_clipboard_files against the fake clipboard of a FakeBackend.
 * The tests check the returned flag, the exact set of formats left behind, their bytes, and that
 * the clipboard ends closed. Each test first arranges the fake: contents from another app, a
 * blocked open, a failing empty, or one format whose set fails. Together they show that a failed
 * format does not stop the others being set. A failed open or empty leaves the earlier contents in
 * place.
 */
#include "clipboard/write_clipboard.h"

#include <gtest/gtest.h>

#include "base/text.h"
#include "clipboard_test_util.h"
#include "formats/cf_html.h"
#include "formats/drop_files.h"
#include "platform/fake/fake_platform.h"

namespace tessary {
namespace {

using namespace std::chrono_literals;
using testing_util::bytes;
using testing_util::Bytes;
using testing_util::utf16;

class WriteClipboard : public ::testing::Test {
 protected:
  // Passes the fixture's clipboard and the fake sleeper, so that retry waits land in
  // backend_.sleeper, where sleeps() can read them back.
  bool write(std::string_view text, std::optional<std::string> rtf, std::optional<std::string> html) {
    return write_clipboard(cb_, backend_.sleeper, text, rtf, html);
  }
  // Looks up the id the fake gave a named format, so expected format sets can hold registered
  // formats next to the built-in constants.
  platform::FormatId id(const char* name) { return cb_.id_of(std::string(name)); }

  platform::FakeBackend backend_;
  // Binds into backend_, so it must stay declared after backend_; members are initialised in
  // declaration order.
  platform::FakeClipboard& cb_ = backend_.clipboard;
};

TEST_F(WriteClipboard, SetsExactlyTheGivenFormats) {
  struct Case {
    std::string text;
    std::optional<std::string> rtf;
    std::optional<std::string> html;
  };
  const Case cases[] = {
      {"", std::nullopt, std::nullopt},
      {"a\r\nb \U0001F600", std::nullopt, std::nullopt},
      {"t", "{\\rtf1 x}", std::nullopt},
      {"t", std::nullopt, "<b>x</b>"},
      {"t", "", ""},
  };
  for (const auto& c : cases) {
    // Seeding a foreign PNG format before every case makes the later whole-set comparison prove
    // that the write replaced the contents instead of adding to them.
    cb_.copy_from_other_app({{std::string("PNG"), Bytes{1}}});
    ASSERT_TRUE(write(c.text, c.rtf, c.html));

    // Unicode text is expected in every case, even for empty text, whose bytes are then only the
    // terminator.
    std::set<platform::FormatId> formats = {platform::kFormatUnicodeText};
    std::u16string units = utf8_to_utf16(c.text);
    // Expected text is UTF-16 with one NUL unit appended; for "" that gives two zero bytes.
    units.push_back(u'\0');
    EXPECT_EQ(cb_.contents(platform::kFormatUnicodeText), utf16(units));
    if (c.rtf) {
      formats.insert(id("Rich Text Format"));
      auto want = bytes(*c.rtf);
      // RTF is its UTF-8 bytes plus one NUL, so the empty-string case {"t", "", ""} still sets the
      // format, holding a single 0 byte.
      want.push_back(0);
      EXPECT_EQ(cb_.contents(std::string("Rich Text Format")), want);
    }
    if (c.html) {
      formats.insert(id("HTML Format"));
      // An empty HTML string still sets the format; its bytes are whatever cf_html_block builds
      // around an empty fragment.
      EXPECT_EQ(cb_.contents(std::string("HTML Format")), cf_html_block(*c.html));
    }
    // Whole-set equality: the seeded PNG must be gone and nothing beyond the given formats added.
    EXPECT_EQ(cb_.formats(), formats);
    // Checked after each case, so every write must close the clipboard again whatever it set.
    EXPECT_FALSE(cb_.is_open());
  }
}

TEST_F(WriteClipboard, AFailedFormatStillSetsTheOthers) {
  cb_.fail_set(std::string("Rich Text Format"));
  // Only the RTF set fails: the call reports failure, yet text and HTML are both present.
  EXPECT_FALSE(write("t", "{\\rtf1}", "<i>h</i>"));
  EXPECT_EQ(cb_.formats(), (std::set<platform::FormatId>{platform::kFormatUnicodeText, id("HTML Format")}));

  // A separate backend, so the RTF failure armed above does not carry over; here the text fails
  // and RTF still lands.
  platform::FakeBackend other;
  other.clipboard.fail_set(platform::kFormatUnicodeText);
  EXPECT_FALSE(write_clipboard(other.clipboard, other.sleeper, "t", "{\\rtf1}", std::nullopt));
  EXPECT_EQ(other.clipboard.formats(),
            (std::set<platform::FormatId>{other.clipboard.id_of(std::string("Rich Text Format"))}));
}

TEST_F(WriteClipboard, AWriteIsOneChange) {
  // Three formats in one write move the fake's sequence number by exactly one.
  const auto before = cb_.sequence_number();
  ASSERT_TRUE(write("t", "r", "h"));
  EXPECT_EQ(cb_.sequence_number(), before + 1);
}

TEST_F(WriteClipboard, NoOpenLeavesThePreviousContents) {
  cb_.copy_from_other_app({{platform::kFormatUnicodeText, utf16(u"old")}});
  cb_.set_open_blocked(true);
  EXPECT_FALSE(write("new", std::nullopt, std::nullopt));
  EXPECT_FALSE(write_clipboard_files(cb_, backend_.sleeper, {"/a"}));
  EXPECT_EQ(cb_.empty_calls(), 0);
  EXPECT_EQ(cb_.contents(platform::kFormatUnicodeText), utf16(u"old"));
  // Both calls try to open, so 40 attempts in total.
  EXPECT_EQ(cb_.open_attempts(), 40);
  // 20 attempts, each failure followed by 10 ms, the last included.
  EXPECT_EQ(backend_.sleeper.sleeps(), std::vector<std::chrono::milliseconds>(40, 10ms));
}

TEST_F(WriteClipboard, AFailedEmptyWritesNothing) {
  cb_.copy_from_other_app({{platform::kFormatUnicodeText, utf16(u"old")}});
  // The open succeeds but the empty fails: neither call sets any format, and the clipboard is
  // closed again afterwards.
  cb_.fail_empty(true);
  EXPECT_FALSE(write("new", "r", "h"));
  EXPECT_FALSE(write_clipboard_files(cb_, backend_.sleeper, {"/a"}));
  EXPECT_EQ(cb_.contents(platform::kFormatUnicodeText), utf16(u"old"));
  EXPECT_FALSE(cb_.is_open());
}

TEST_F(WriteClipboard, Files) {
  // One path holds accented letters and one holds an emoji, so the drop block is checked beyond
  // ASCII.
  const std::vector<std::string> paths = {"/home/u/r\u00e9sum\u00e9.pdf", "/tmp/\U0001F600"};
  ASSERT_TRUE(write_clipboard_files(cb_, backend_.sleeper, paths));
  // A file write sets the drop list and also a text form of the paths.
  EXPECT_EQ(cb_.formats(), (std::set<platform::FormatId>{platform::kFormatFileDrop, platform::kFormatUnicodeText}));
  EXPECT_EQ(cb_.contents(platform::kFormatFileDrop), drop_files_block(paths));

  // Only the drop list is made to fail on this second write.
  cb_.fail_set(platform::kFormatFileDrop);
  EXPECT_FALSE(write_clipboard_files(cb_, backend_.sleeper, paths));
  // Emptied, then the list failed; its text form is still attempted.
  EXPECT_EQ(cb_.formats(), std::set<platform::FormatId>{platform::kFormatUnicodeText});
}

}  // namespace
}  // namespace tessary
