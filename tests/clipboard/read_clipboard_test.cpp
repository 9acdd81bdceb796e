/*
 * Tests read_clipboard, which in one opening reads text, RTF, an HTML fragment and a file list
 * into ClipboardContents. It also reports whether the copying application asked for the data to be
 * excluded. Each format is read on its own, so one failure leaves the others intact. Opening is
 * retried up to 20 times with a 10 ms sleep after each failure, and the clipboard is closed again
 * in each case checked.
 */
#include "clipboard/read_clipboard.h"

#include <gtest/gtest.h>

#include "clipboard_test_util.h"
#include "formats/cf_html.h"
#include "formats/drop_files.h"
#include "platform/fake/fake_platform.h"

namespace tessary {
namespace {

using namespace std::chrono_literals;
using platform::FakeClipboard;
using testing_util::bytes;
using testing_util::Bytes;
using testing_util::utf16;

class ReadClipboard : public ::testing::Test {
 protected:
  ClipboardReading read() { return read_clipboard(backend_.clipboard, backend_.sleeper); }
  void copy(const std::vector<FakeClipboard::Entry>& entries) {
    backend_.clipboard.copy_from_other_app(entries);
  }
  platform::FakeBackend backend_;
};

// Text stops at the first NUL, and an odd last byte is dropped, so 'h', 0, 'i' gives "h". A valid
// pair becomes one code point and a lone low surrogate becomes U+FFFD.
TEST_F(ReadClipboard, Text) {
  struct Case {
    const char* name;
    Bytes data;
    std::string expected;
  };
  const Case cases[] = {
      {"terminated", utf16(std::u16string(u"hi\0", 3)), "hi"},
      {"without NUL", utf16(u"hi"), "hi"},
      {"up to the first NUL", utf16(std::u16string(u"a\0b\0", 4)), "a"},
      {"zero bytes", {}, ""},
      {"odd last byte", Bytes{'h', 0, 'i'}, "h"},
      {"pair and lone surrogate", utf16(u"\xD83D\xDE00|\xDC00"), "\U0001F600|\uFFFD"},
  };
  for (const auto& c : cases) {
    copy({{platform::kFormatUnicodeText, c.data}});
    const auto reading = read();
    EXPECT_FALSE(reading.excluded) << c.name;
    EXPECT_EQ(reading.contents.text, c.expected) << c.name;
  }
}

// Only trailing zero bytes are cut; a NUL inside the data is kept, so "a\0b\0" gives three bytes.
TEST_F(ReadClipboard, RichTextKeepsAllButTrailingZeros) {
  struct Case {
    Bytes data;
    std::string expected;
  };
  const Case cases[] = {
      {bytes(std::string("{\\rtf1 a}\0\0", 11)), "{\\rtf1 a}"},
      {bytes(std::string("a\0b\0", 4)), std::string("a\0b", 3)},
      {bytes(std::string("\0\0\0", 3)), ""},
      {{}, ""},
  };
  for (const auto& c : cases) {
    copy({{std::string("Rich Text Format"), c.data}});
    EXPECT_EQ(read().contents.rtf, c.expected);
  }
}

TEST_F(ReadClipboard, EverythingInOneOpening) {
  copy({{platform::kFormatUnicodeText, utf16(std::u16string(u"plain\0", 6))},
        {std::string("Rich Text Format"), bytes("{\\rtf1}")},
        {std::string("HTML Format"), cf_html_block("<b>bold</b>")},
        {platform::kFormatFileDrop, drop_files_block({"/a", "/b c"})}});
  const auto reading = read();
  ClipboardContents expected;
  expected.text = "plain";
  expected.rtf = "{\\rtf1}";
  expected.html = "<b>bold</b>";
  expected.file_paths = {"/a", "/b c"};
  EXPECT_EQ(reading.contents, expected);
  // All four formats come from a single open.
  EXPECT_EQ(backend_.clipboard.open_attempts(), 1);
  EXPECT_FALSE(backend_.clipboard.is_open());
}

// fail_get on text leaves it empty, yet RTF is still read. The blank HTML fragment and the empty
// drop list give no HTML and no paths.
TEST_F(ReadClipboard, EachFormatIsReadWhateverTheOthersGave) {
  copy({{platform::kFormatUnicodeText, utf16(u"t")},
        {std::string("Rich Text Format"), bytes("r")},
        {std::string("HTML Format"), cf_html_block(" \n ")},
        {platform::kFormatFileDrop, drop_files_block({})}});
  backend_.clipboard.fail_get(platform::kFormatUnicodeText);
  const auto c = read().contents;
  EXPECT_EQ(c.text, std::nullopt);  // memory could not be had
  EXPECT_EQ(c.rtf, "r");
  EXPECT_EQ(c.html, std::nullopt);  // blank fragment
  EXPECT_TRUE(c.file_paths.empty());
}

// The exclude format excludes by being present at all. The can-include format excludes only when
// it holds a four-byte zero. A value of 1, empty data or a failed read keeps the copy, and an
// excluded copy leaves the text unread.
TEST_F(ReadClipboard, Exclusion) {
  struct Case {
    const char* name;
    std::vector<FakeClipboard::Entry> extra;
    bool fail_get;
    bool excluded;
  };
  const std::string exclude = "ExcludeClipboardContentFromMonitorProcessing";
  const std::string can_include = "CanIncludeInClipboardHistory";
  const Case cases[] = {
      {"exclude format, whatever its data", {{exclude, {}}}, false, true},
      {"can-include 0", {{can_include, Bytes{0, 0, 0, 0}}}, false, true},
      {"can-include 1", {{can_include, Bytes{1, 0, 0, 0}}}, false, false},
      {"can-include empty", {{can_include, {}}}, false, false},
      {"can-include unreadable", {{can_include, Bytes{0}}}, true, false},
      {"neither", {}, false, false},
  };
  for (const auto& c : cases) {
    platform::FakeBackend backend;
    auto entries = c.extra;
    entries.push_back({platform::kFormatUnicodeText, utf16(u"secret")});
    backend.clipboard.copy_from_other_app(entries);
    if (c.fail_get) backend.clipboard.fail_get(can_include);
    const auto reading = read_clipboard(backend.clipboard, backend.sleeper);
    EXPECT_EQ(reading.excluded, c.excluded) << c.name;
    EXPECT_EQ(reading.contents.text.has_value(), !c.excluded) << c.name;
    EXPECT_FALSE(backend.clipboard.is_open()) << c.name;
  }
}

TEST_F(ReadClipboard, OpenRetries) {
  struct Case {
    int failures;
    bool read;
    int attempts;
    int sleeps;  // 10 ms each, after every failure including the last
  };
  // Twenty attempts at most: with 19 failures the 20th attempt still reads, while 20 failures give
  // up after spending 200 ms sleeping.
  const Case cases[] = {{0, true, 1, 0}, {19, true, 20, 19}, {20, false, 20, 20}};
  for (const auto& c : cases) {
    platform::FakeBackend backend;
    backend.clipboard.copy_from_other_app({{platform::kFormatUnicodeText, utf16(u"x")}});
    backend.clipboard.fail_next_opens(c.failures);
    const auto reading = read_clipboard(backend.clipboard, backend.sleeper);
    EXPECT_FALSE(reading.excluded);
    EXPECT_EQ(reading.contents.text.has_value(), c.read);
    EXPECT_EQ(backend.clipboard.open_attempts(), c.attempts);
    EXPECT_EQ(backend.sleeper.sleeps(), std::vector<std::chrono::milliseconds>(c.sleeps, 10ms));
  }
}

TEST_F(ReadClipboard, AClipboardHeldByAnotherThreadIsNotRead) {
  copy({{platform::kFormatUnicodeText, utf16(u"x")}});
  ASSERT_TRUE(backend_.clipboard.open());  // this thread holds it; the watcher is another
  ClipboardReading reading;
  // The read runs on another thread, which finds the clipboard held and gets empty contents; join
  // completes the write to reading before it is checked.
  std::thread([&] { reading = read(); }).join();
  EXPECT_EQ(reading.contents, ClipboardContents{});
  // Only the holding thread closes it.
  backend_.clipboard.close();
}

}  // namespace
}  // namespace tessary
