/*
 * Tests read_clipboard_image and write_clipboard_image against the fake clipboard, using a
 * RecordingCodec that keeps every buffer handed to its decoders. The reader takes PNG before the
 * v5 bitmap and does not fall back when PNG fails. It passes a bitmap to the bitmap decoder
 * unchanged, refuses bitmaps under 124 bytes without decoding, and leaves the clipboard closed in
 * each case checked. Opening is tried six times with 5 ms sleeps between attempts. The writer
 * replaces the clipboard with a bottom-up 32-bit bit-field bitmap and a PNG, and leaves it
 * untouched when it fails before opening.
 */
#include "clipboard/clipboard_image.h"

#include <gtest/gtest.h>

#include "clipboard/dib.h"
#include "clipboard/write_clipboard.h"
#include "clipboard_test_util.h"
#include "platform/fake/fake_platform.h"

namespace tessary {
namespace {

using namespace std::chrono_literals;
using testing_util::Bytes;

// Both carry the eight-byte PNG signature and differ only after it; RecordingCodec compares whole
// buffers to fail kBadPng alone.
const Bytes kPng = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 'o', 'k'};
const Bytes kBadPng = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 'b', 'a', 'd'};

// Stands in for the imaging library: remembers what it was given; "bad"
// images do not decode; "PNG" is the encoding of anything.
struct RecordingCodec {
  std::vector<Bytes> decoded;
  std::vector<Bytes> decoded_dibs;
  int encodes = 0;
  bool fail_encode = false;

  // Returns the PNG decoder, the encoder and the bitmap decoder in that order. Each captures this,
  // so the RecordingCodec must outlive the ImageCodec.
  ImageCodec codec() {
    return ImageCodec{
        [this](std::span<const std::uint8_t> b) -> Result<RgbaImage> {
          decoded.emplace_back(b.begin(), b.end());
          if (Bytes(b.begin(), b.end()) == kBadPng) return error("undecodable");
          return RgbaImage{1, 1, {1, 2, 3, 4}};
        },
        [this](const RgbaImage&) -> Result<std::vector<std::uint8_t>> {
          ++encodes;
          if (fail_encode) return error("cannot encode");
          return kPng;
        },
        [this](std::span<const std::uint8_t> b) -> Result<RgbaImage> {
          decoded_dibs.emplace_back(b.begin(), b.end());
          return RgbaImage{1, 1, {1, 2, 3, 4}};
        }};
  }
};

std::uint32_t u32_at(const Bytes& b, std::size_t at) {
  // The last byte is widened before the 24-bit shift, so a value above 0x7F does not shift into
  // the sign bit of an int.
  return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<std::uint32_t>(b[at + 3]) << 24);
}

// A DIB whose header has the given size, bit count, compression and colours used.
Bytes dib(std::uint32_t header, std::uint16_t bits, std::uint32_t compression, std::uint32_t used,
          std::size_t total) {
  // Only the low byte of header, bits and compression is written, which is enough for the values
  // used here; all other fields stay zero.
  Bytes b(total, 0);
  b[0] = static_cast<std::uint8_t>(header);
  b[14] = static_cast<std::uint8_t>(bits);
  b[16] = static_cast<std::uint8_t>(compression);
  b[32] = static_cast<std::uint8_t>(used);
  b[33] = static_cast<std::uint8_t>(used >> 8);
  return b;
}

class ClipboardImage : public ::testing::Test {
 protected:
  Result<RgbaImage> read() { return read_clipboard_image(cb_, backend_.sleeper, codec_.codec()); }
  platform::FakeBackend backend_;
  platform::FakeClipboard& cb_ = backend_.clipboard;
  RecordingCodec codec_;
};

TEST_F(ClipboardImage, PngComesFirst) {
  cb_.copy_from_other_app({{std::string("PNG"), kPng}, {platform::kFormatDibV5, dib(124, 32, 3, 0, 140)}});
  auto image = read();
  ASSERT_TRUE(image) << image.error();
  EXPECT_EQ(codec_.decoded, std::vector<Bytes>{kPng});
  EXPECT_TRUE(codec_.decoded_dibs.empty());
  EXPECT_FALSE(cb_.is_open());
}

// The reader must reject GIF8 itself, since RecordingCodec would decode it, and neither failure
// falls back to the bitmap. A failed PNG read also ends the reading, with its own message.
TEST_F(ClipboardImage, ABadPngIsNotReplacedByTheBitmap) {
  for (const Bytes& png : {kBadPng, Bytes{'G', 'I', 'F', '8'}}) {
    cb_.copy_from_other_app({{std::string("PNG"), png}, {platform::kFormatDibV5, dib(124, 32, 3, 0, 140)}});
    EXPECT_FALSE(read());
    EXPECT_TRUE(codec_.decoded_dibs.empty());
  }
  cb_.copy_from_other_app({{std::string("PNG"), kPng}, {platform::kFormatDibV5, dib(124, 32, 3, 0, 140)}});
  cb_.fail_get(std::string("PNG"));
  auto image = read();
  ASSERT_FALSE(image);
  EXPECT_EQ(image.error(), "failed to read clipboard PNG data");
}

// The bitmap goes to the bitmap decoder as the clipboard holds it: a file
// header put in front would copy the whole image.
TEST_F(ClipboardImage, BitmapsAreDecodedAsTheyAre) {
  const Bytes bitmap = dib(124, 32, 3, 0, 140);
  cb_.copy_from_other_app({{platform::kFormatDibV5, bitmap}});
  ASSERT_TRUE(read());
  EXPECT_EQ(codec_.decoded_dibs, std::vector<Bytes>{bitmap});
  EXPECT_TRUE(codec_.decoded.empty());
}

// 123 bytes is one short of the 124 the reader needs, so neither decoder is called.
TEST_F(ClipboardImage, BadBitmapsAndNothingToRead) {
  struct Case {
    const char* name;
    std::vector<platform::FakeClipboard::Entry> entries;
  };
  const Case cases[] = {
      {"shorter than a v5 header", {{platform::kFormatDibV5, dib(40, 32, 0, 0, 123)}}},
      {"text only", {{platform::kFormatUnicodeText, Bytes{'a', 0}}}},
  };
  for (const auto& c : cases) {
    cb_.copy_from_other_app(c.entries);
    EXPECT_FALSE(read()) << c.name;
    EXPECT_FALSE(cb_.is_open()) << c.name;
  }
  EXPECT_TRUE(codec_.decoded.empty());
  EXPECT_TRUE(codec_.decoded_dibs.empty());
}

// Five failed opens then a success take six attempts and five sleeps. Six failures also take six
// attempts and five sleeps, with no sleep after the last, for 12 attempts and 10 sleeps in all.
TEST_F(ClipboardImage, OpensWithSixAttemptsFiveMillisecondsApart) {
  cb_.copy_from_other_app({{std::string("PNG"), kPng}});
  cb_.fail_next_opens(5);
  EXPECT_TRUE(read());
  cb_.fail_next_opens(6);
  EXPECT_FALSE(read());
  EXPECT_EQ(cb_.open_attempts(), 12);
  EXPECT_EQ(backend_.sleeper.sleeps(), std::vector<std::chrono::milliseconds>(10, 5ms));
}

// The earlier text is replaced, so only the two image formats remain. The bitmap is 124 header
// bytes plus 2 by 2 pixels of 4 bytes, 140 in all.
TEST_F(ClipboardImage, WriterSetsBitmapAndPng) {
  // Two by two: red, green / blue, half-transparent white.
  const RgbaImage image{2, 2, {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 128}};
  cb_.copy_from_other_app({{platform::kFormatUnicodeText, Bytes{'a', 0}}});
  ASSERT_TRUE(write_clipboard_image(cb_, backend_.sleeper, codec_.codec(), image));
  EXPECT_EQ(cb_.formats(), (std::set<platform::FormatId>{platform::kFormatDibV5, cb_.id_of(std::string("PNG"))}));
  EXPECT_EQ(cb_.contents(std::string("PNG")), kPng);

  const Bytes d = *cb_.contents(platform::kFormatDibV5);
  ASSERT_EQ(d.size(), 124u + 16);
  EXPECT_EQ(u32_at(d, 0), 124u);
  EXPECT_EQ(u32_at(d, 4), 2u);
  EXPECT_EQ(u32_at(d, 8), 2u);  // bottom-up
  EXPECT_EQ(d[14], 32);
  EXPECT_EQ(u32_at(d, 16), 3u);  // bit fields
  EXPECT_EQ(u32_at(d, 40), 0x00FF0000u);
  EXPECT_EQ(u32_at(d, 52), 0xFF000000u);
  // Bottom row first, blue-green-red-alpha.
  EXPECT_EQ(Bytes(d.begin() + 124, d.end()),
            (Bytes{255, 0, 0, 255, 255, 255, 255, 128, 0, 0, 255, 255, 0, 255, 0, 255}));
}

// touched is true only when setting PNG fails, because the clipboard was already emptied for
// writing. The other failures come before anything is replaced; a 2 by 1 image needs 8 bytes but
// gets 4.
TEST_F(ClipboardImage, WriterFailures) {
  const RgbaImage image{1, 1, {1, 2, 3, 4}};
  struct Case {
    const char* name;
    RgbaImage image;
    bool fail_encode;
    bool blocked;
    bool fail_png_set;
    bool touched;  // the previous contents were replaced
  };
  const Case cases[] = {
      {"short pixel buffer", RgbaImage{2, 1, {1, 2, 3, 4}}, false, false, false, false},
      {"empty image", RgbaImage{0, 0, {}}, false, false, false, false},
      {"encoder fails", image, true, false, false, false},
      {"clipboard held", image, false, true, false, false},
      {"png refused", image, false, false, true, true},
  };
  for (const auto& c : cases) {
    platform::FakeBackend backend;
    RecordingCodec codec;
    codec.fail_encode = c.fail_encode;
    backend.clipboard.copy_from_other_app({{platform::kFormatUnicodeText, Bytes{'a', 0}}});
    backend.clipboard.set_open_blocked(c.blocked);
    if (c.fail_png_set) backend.clipboard.fail_set(std::string("PNG"));
    EXPECT_FALSE(write_clipboard_image(backend.clipboard, backend.sleeper, codec.codec(), c.image)) << c.name;
    EXPECT_EQ(!backend.clipboard.contents(platform::kFormatUnicodeText), c.touched) << c.name;
    if (c.blocked) {
      // A held clipboard is tried six times, hence five 5 ms sleeps.
      EXPECT_EQ(backend.sleeper.sleeps(), std::vector<std::chrono::milliseconds>(5, 5ms));
    }
  }
}

}  // namespace
}  // namespace tessary
