// The conversions between the Windows clipboard shapes and X11 targets.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>

#include "base/text.h"
#include "formats/cf_html.h"
#include "formats/drop_files.h"
#include "formats/utf16_bytes.h"
#include "platform/linux/format_map.h"
#include "platform/linux/html_block.h"
#include "platform/linux/text_codec.h"
#include "platform/linux/uri_list.h"

namespace tessary::x11 {
namespace {

// Tests the conversions between Windows clipboard blocks and X11 selection targets: the Latin-1
// codec, HTML target decoding, uri-list and gnome-copied-files parsing, and the
// `to_targets`/`to_windows` pair. Most cases build a Windows block with the formats helpers, turn
// it into targets, and read each target back with `to_windows`, comparing bytes. `read_as` passes
// `SIZE_MAX` as the bound so that only the conversion decides the result. The bound test instead
// passes the exact converted size and one byte less.
Bytes bytes(std::string_view s) { return Bytes(s.begin(), s.end()); }
std::string str(const OfferBuffer& b) { return std::string(b.begin(), b.end()); }
Bytes plain(const OfferBuffer& b) { return Bytes(b.begin(), b.end()); }

// Read with no bound on the text in the way.
std::optional<Bytes> read_as(const FormatSpec& spec, std::string_view target, Bytes data) {
  auto r = to_windows(spec, target, std::move(data), SIZE_MAX);
  // An error from `to_windows` becomes `nullopt`; otherwise the inner optional is returned as is,
  // so an empty result also reads as `nullopt`.
  if (!r) return std::nullopt;
  return std::move(*r);
}

TEST(TextCodec, Latin1BothWays) {
  // 0xE9 and 0xFF each become two UTF-8 bytes. On the way back the euro sign (E2 82 AC) has no
  // Latin-1 byte and becomes '?'.
  EXPECT_EQ(latin1_to_utf8(Bytes{'a', 0xE9, 0xFF}), "a\xC3\xA9\xC3\xBF");
  EXPECT_EQ(utf8_to_latin1("a\xC3\xA9\xE2\x82\xAC"), (Bytes{'a', 0xE9, '?'}));
}

TEST(HtmlBlock, DecodesUtf16AndStripsMarks) {
  // The little-endian mark FF FE and the big-endian mark FE FF each select UTF-16, the UTF-8 mark
  // is dropped, and a trailing zero byte is cut off.
  EXPECT_EQ(decode_html_target(Bytes{0xFF, 0xFE, '<', 0, 'b', 0, '>', 0}), "<b>");
  EXPECT_EQ(decode_html_target(Bytes{0xFE, 0xFF, 0, '<', 0, 'i', 0, '>'}), "<i>");
  EXPECT_EQ(decode_html_target(bytes("\xEF\xBB\xBF<u>x</u>")), "<u>x</u>");
  EXPECT_EQ(decode_html_target(Bytes{'<', 'p', '>', 0}), "<p>");
}

TEST(UriList, ReadsLocalFilePathsOnly) {
  const std::string list =
      "# comment\r\n"
      "file:///home/u/My%20File.txt\r\n"
      "http://example.com/x\r\n"
      "file://localhost/etc/hosts\r\n"
      "file://otherhost/srv/x\r\n"
      "FILE:///tmp/caf%C3%A9\n"
      "\r\n"
      "file:///tmp/last";
  // The comment line, the http entry and the `otherhost` entry are dropped. `localhost` counts as
  // local, the scheme matches in any case, and a line may end in CRLF, a bare LF or nothing.
  // Percent escapes decode to raw UTF-8 bytes.
  EXPECT_EQ(paths_from_uri_list(list),
            (std::vector<std::string>{"/home/u/My File.txt", "/etc/hosts", "/tmp/caf\xC3\xA9", "/tmp/last"}));
}

struct UriCase {
  const char* name;
  std::string line;
  std::vector<std::string> paths;
};

// One entry each: what is kept, and what is dropped whole instead of split
// or guessed at.
TEST(UriList, EachEntryIsOneAbsolutePathOrNone) {
  // An entry with a NUL, raw or encoded, is dropped whole rather than cut at the NUL. A leading
  // %2F is refused, while %2f inside a path decodes to '/'.
  const std::vector<UriCase> cases = {
      {"normal", "file:///home/u/a.txt", {"/home/u/a.txt"}},
      {"no authority", "file:/tmp/b", {"/tmp/b"}},
      {"percent-encoded", "file:///tmp/My%20File%C3%A9%2fx", {"/tmp/My File\xC3\xA9/x"}},
      {"encoded NUL", "file:///tmp/nul%00byte", {}},
      {"encoded NUL before a path", "file:///x%00/etc/shadow", {}},
      {"raw NUL", std::string("file:///x\0/etc/shadow", 21), {}},
      {"relative", "file:tmp/a", {}},
      {"encoded slash first", "file:%2Fetc/passwd", {}},
      {"host without path", "file://localhost", {}},
      {"no scheme", "tmp/a.txt", {}},
  };
  for (const auto& c : cases) {
    // Each line is checked in both list shapes: as a CRLF-ended uri-list line, and as the line
    // after the "copy" verb of a gnome-copied-files text.
    EXPECT_EQ(paths_from_uri_list(c.line + "\r\n"), c.paths) << c.name;
    EXPECT_EQ(paths_from_gnome_copied_files("copy\n" + c.line), c.paths) << c.name;
  }
}

TEST(FormatMap, DroppedEntryLeavesTheOthersWhole) {
  // Only the middle entry holds an encoded NUL; it alone is dropped and the paths on each side
  // survive in order.
  auto block = read_as({FormatKind::file_drop, {}}, "text/uri-list",
                       bytes(std::string("file:///a\r\nfile:///x%00/etc/shadow\r\nfile:///b\r\n")));
  ASSERT_TRUE(block);
  EXPECT_EQ(drop_files_paths(*block), (std::vector<std::string>{"/a", "/b"}));
}

// Read as the clipboard reader reads it: the list parsed into the file-drop
// block (which grew by a copy of itself per path). Ten times the paths must
// cost about ten times as long, not a hundred: compared, not clocked, so that
// a loaded machine does not decide.
TEST(FormatMap, HundredThousandFilesReadInLinearTime) {
  auto list_of = [](int files) {
    std::string list;
    for (int i = 0; i < files; ++i) list += "file:///home/u/Documents/report-" + std::to_string(i) + ".txt\r\n";
    return bytes(list);
  };
  // Keeps the fastest of three rounds. A failed read returns the largest duration, which fails the
  // comparison below. Paths are collected only for the large list, to check its content.
  auto fastest_read = [](const auto& list, std::vector<std::string>* paths) {
    auto best = std::chrono::steady_clock::duration::max();
    for (int round = 0; round < 3; ++round) {
      const auto start = std::chrono::steady_clock::now();
      auto block = read_as({FormatKind::file_drop, {}}, "text/uri-list", list);
      best = std::min(best, std::chrono::steady_clock::now() - start);
      if (!block) return std::chrono::steady_clock::duration::max();
      if (paths) *paths = drop_files_paths(*block);
    }
    return best;
  };
  std::vector<std::string> paths;
  const auto large = fastest_read(list_of(100000), &paths);
  const auto small = fastest_read(list_of(10000), nullptr);
  ASSERT_EQ(paths.size(), std::size_t(100000));
  EXPECT_EQ(paths.back(), "/home/u/Documents/report-99999.txt");
  // A linear reader gives a ratio near 10 and a quadratic one near 100. A limit of 30 leaves room
  // for noise and still catches quadratic growth.
  EXPECT_LT(large, small * 30) << "100,000 paths took " << std::chrono::duration<double>(large).count()
                               << " s, 10,000 took " << std::chrono::duration<double>(small).count() << " s";
}

TEST(UriList, GnomeCopiedFilesNeedsTheVerbLine) {
  EXPECT_EQ(paths_from_gnome_copied_files("copy\nfile:///a\nfile:///b%23c"),
            (std::vector<std::string>{"/a", "/b#c"}));
  EXPECT_EQ(paths_from_gnome_copied_files("cut\nfile:///a"), (std::vector<std::string>{"/a"}));
  // Without a leading verb line the text is not taken as a gnome list, so even valid file URIs
  // give nothing.
  EXPECT_TRUE(paths_from_gnome_copied_files("file:///a\nfile:///b").empty());
}

TEST(UriList, WrittenListsReadBack) {
  const std::vector<std::string> paths = {"/tmp/a b", "/tmp/100%", "/tmp/caf\xC3\xA9", "/tmp/x#y?z"};
  // The space becomes %20 and the line ends in CRLF. The round trips below also carry '%', '#',
  // '?' and UTF-8 bytes.
  EXPECT_EQ(uri_list_from_paths({"/tmp/a b"}), "file:///tmp/a%20b\r\n");
  EXPECT_EQ(paths_from_uri_list(uri_list_from_paths(paths)), paths);
  EXPECT_EQ(paths_from_gnome_copied_files(gnome_copied_files_from_paths(paths)), paths);
}

// A 2x1 32-bit DIB with the given header size, compression and trailing pixels.
Bytes dib(std::uint32_t header, std::uint32_t compression, std::uint16_t bits = 32, std::size_t extra = 0) {
  // Each header field is written as one byte at its little-endian offset: size at 0, width 2 at 4,
  // height 1 at 8, planes 1 at 12, bit count at 14, compression at 16. So `header`, `bits` and
  // `compression` must each stay below 256. `extra` bytes of 0xAB follow the header.
  Bytes b(header, 0);
  b[0] = static_cast<std::uint8_t>(header);
  b[4] = 2;
  b[8] = 1;
  b[12] = 1;
  b[14] = static_cast<std::uint8_t>(bits);
  b[16] = static_cast<std::uint8_t>(compression);
  b.resize(header + extra, 0xAB);
  return b;
}

TEST(FormatMap, WritingTextOffersEveryTextTarget) {
  // In UTF-8 the text ends in C3 A9. The `STRING` target carries the single Latin-1 byte E9
  // instead.
  auto targets = to_targets({FormatKind::unicode_text, {}}, utf16_block("caf\xC3\xA9"));
  std::map<std::string, std::string> got;
  for (const auto& t : targets) got[t.target] = str(*t.bytes);
  EXPECT_EQ(got["UTF8_STRING"], "caf\xC3\xA9");
  EXPECT_EQ(got["text/plain;charset=utf-8"], "caf\xC3\xA9");
  EXPECT_EQ(got["STRING"], "caf\xE9");
  EXPECT_EQ(got["TEXT"], "caf\xC3\xA9");
}

TEST(FormatMap, WrittenFormatsReadBackTheSame) {
  struct Case {
    FormatSpec spec;
    Bytes windows;
  } cases[] = {
      {{FormatKind::unicode_text, {}}, utf16_block("x\xF0\x9F\x98\x80y")},
      {{FormatKind::html, "HTML Format"}, cf_html_block("<b>bold</b>")},
      {{FormatKind::file_drop, {}}, drop_files_block({"/tmp/one", "/tmp/t w o"})},
      {{FormatKind::png, "PNG"}, bytes("\x89PNG not really")},
      {{FormatKind::dib, {}}, dib(124, 3, 32, 8)},
      {{FormatKind::named, "Custom"}, bytes("raw")},
  };
  // The PNG and named cases carry arbitrary bytes, which must pass through untouched. Every other
  // target must read back byte for byte into the original block.
  for (const auto& c : cases) {
    auto targets = to_targets(c.spec, c.windows);
    ASSERT_FALSE(targets.empty());
    for (const auto& t : targets) {
      if (t.target == "STRING") continue;  // Latin-1: lossy by nature
      auto back = read_as(c.spec, t.target, plain(*t.bytes));
      ASSERT_TRUE(back) << t.target;
      EXPECT_EQ(*back, c.windows) << t.target;
    }
  }
}

TEST(FormatMap, RtfLosesOnlyTheTerminatingZeros) {
  // The block ends in two NUL bytes. Only `text/rtf` is offered and the NULs are cut, so RTF
  // cannot read back into the same block and is left out of the round-trip cases.
  auto targets = to_targets({FormatKind::rtf, "Rich Text Format"}, bytes(std::string("{\\rtf1 x}\0\0", 11)));
  ASSERT_EQ(targets.size(), 1u);
  EXPECT_EQ(targets[0].target, "text/rtf");
  EXPECT_EQ(str(*targets[0].bytes), "{\\rtf1 x}");
}

TEST(FormatMap, TextTargetsShareOneCopy) {
  auto targets = to_targets({FormatKind::unicode_text, {}}, utf16_block("same"));
  std::map<std::string, const OfferBuffer*> where;
  for (const auto& t : targets) where[t.target] = t.bytes.get();
  // This compares the pointers from `bytes.get()`, not the contents: all three UTF-8 targets must
  // point at a single buffer.
  EXPECT_EQ(where["UTF8_STRING"], where["text/plain;charset=utf-8"]);
  EXPECT_EQ(where["UTF8_STRING"], where["TEXT"]);
}

TEST(HtmlBlock, FromTargetMatchesTheTwoStepForm) {
  for (Bytes target : {bytes("<b>x</b>"), Bytes{'<', 'p', '>', 0}, bytes("\xEF\xBB\xBF<u>"), bytes("bad \xFF utf8"),
                       Bytes{0xFF, 0xFE, '<', 0, 'i', 0, '>', 0}}) {
    // The inputs cover plain, NUL-ended, BOM-led, invalid UTF-8 and UTF-16 markup, so the one-step
    // form must agree with decoding followed by wrapping on each.
    EXPECT_EQ(html_block_from_target(target), cf_html_block(decode_html_target(target)));
  }
}

TEST(FormatMap, HintsAreNeverWritten) {
  // Hint kinds produce no targets when written, and `can_include` also lists no targets to read.
  EXPECT_TRUE(to_targets({FormatKind::exclude_monitor, {}}, bytes("x")).empty());
  EXPECT_TRUE(to_targets({FormatKind::can_include, {}}, bytes("x")).empty());
  EXPECT_TRUE(read_targets({FormatKind::can_include, {}}).empty());
}

TEST(FormatMap, FileListWithoutLocalFilesIsNoFileList) {
  // A list holding only a non-file URI yields no block at all rather than an empty file list.
  EXPECT_FALSE(read_as({FormatKind::file_drop, {}}, "text/uri-list", bytes("https://example.com/\r\n")));
}

// A text is bounded by what it becomes, not by what was sent: invalid UTF-8
// triples, Latin-1 and UTF-16 markup grow too. Each case is read with the
// bound at exactly its converted size, where it must come out as the plain
// conversion gives it, and one byte below, where it must be refused.
TEST(FormatMap, TextIsBoundedByItsConvertedSize) {
  std::string flood;
  // 50 groups of FF FE C0 80 make 200 bytes, each of them invalid UTF-8.
  for (int i = 0; i < 50; ++i) flood += "\xFF\xFE\xC0\x80";
  const FormatSpec text{FormatKind::unicode_text, {}};
  const FormatSpec html{FormatKind::html, "HTML Format"};
  struct Case {
    const char* name;
    FormatSpec spec;
    const char* target;
    Bytes data;
    std::string converted;  // the text it stands for
  } cases[] = {
      {"InvalidUtf8", text, "UTF8_STRING", bytes(flood), sanitize_utf8(flood)},
      {"MixedUtf8", text, "text/plain;charset=utf-8", bytes("a\xF0\x9F\x98\x80\xED\xA0\x80x\0y\xE2\x82"),
       sanitize_utf8("a\xF0\x9F\x98\x80\xED\xA0\x80x\0y\xE2\x82")},
      {"Ascii", text, "UTF8_STRING", bytes("plain words"), "plain words"},
      {"Latin1", text, "STRING", Bytes{'a', 0xE9, 0xFF, 0x80}, latin1_to_utf8(Bytes{'a', 0xE9, 0xFF, 0x80})},
      {"InvalidHtml", html, "text/html", bytes("<b>" + flood + "</b>"), decode_html_target(bytes("<b>" + flood + "</b>"))},
      // The euro sign, a surrogate pair and an unpaired surrogate.
      {"Utf16Html", html, "text/html", Bytes{0xFF, 0xFE, 0xAC, 0x20, 0x3D, 0xD8, 0x00, 0xDE, 0x00, 0xD8, '<', 0},
       "\xE2\x82\xAC\xF0\x9F\x98\x80\xEF\xBF\xBD<"},
  };
  for (const auto& c : cases) {
    // The bound is the UTF-8 length of the converted text; for "plain words" it is 11.
    const std::size_t size = c.converted.size();
    auto at = to_windows(c.spec, c.target, c.data, size);
    ASSERT_TRUE(at) << c.name << ": " << at.error();
    ASSERT_TRUE(*at) << c.name;
    // HTML is compared by the markup inside the CF_HTML block; text is compared against the UTF-16
    // block built from the converted text.
    if (c.spec.kind == FormatKind::html) {
      EXPECT_EQ(cf_html_markup(**at), c.converted) << c.name;
    } else {
      EXPECT_EQ(**at, utf16_block(c.converted)) << c.name;
    }
    // One byte under the bound must come back as an error, not as an empty result, since a
    // successful result converts to true.
    EXPECT_FALSE(to_windows(c.spec, c.target, c.data, size - 1)) << c.name;
  }
}

}  // namespace
}  // namespace tessary::x11
