// Images between us and another application, through the real codecs.

#include <gtest/gtest.h>

#include "clipboard/clipboard_image.h"
#include "clipboard/write_clipboard.h"
#include "imaging/decode.h"
#include "imaging/png_encode.h"
#include "platform/linux/linux_backend.h"
#include "prerequisite.h"
#include "x11_test_support.h"

namespace tessary {
namespace {

using namespace std::chrono_literals;
using tessary::testing::eventually;

// Runs images through a live X display, with xclip as the other application. `real_codec` plugs
// `decode_image`, `encode_png` and `decode_dib` into an `ImageCodec`, so reads and writes use the
// real codecs. `pattern` fills each channel from the coordinates, so a swapped or shifted channel
// shows up in an exact comparison. The fixture skips or fails without a display and takes its
// platform from a fresh `LinuxBackend`.
ImageCodec real_codec() {
  return ImageCodec{[](std::span<const std::uint8_t> b) { return decode_image(b); },
                    [](const RgbaImage& i) { return encode_png(i); },
                    [](std::span<const std::uint8_t> b) { return decode_dib(b); }};
}

// Every pixel different, with partial transparency.
RgbaImage pattern(std::uint32_t w, std::uint32_t h) {
  RgbaImage img{w, h, std::vector<std::uint8_t>(std::size_t(w) * h * 4)};
  for (std::uint32_t y = 0; y < h; ++y) {
    for (std::uint32_t x = 0; x < w; ++x) {
      std::uint8_t* p = &img.rgba[(std::size_t(y) * w + x) * 4];
      p[0] = static_cast<std::uint8_t>(x * 7);
      p[1] = static_cast<std::uint8_t>(y * 13);
      p[2] = static_cast<std::uint8_t>(x ^ y);
      // Alpha stays between 128 and 255, never fully transparent. An exact RGBA match therefore
      // also checks that partial alpha survives unchanged.
      p[3] = static_cast<std::uint8_t>(255 - (x + y) % 128);
    }
  }
  return img;
}

class ImageTransfer : public ::testing::Test {
 protected:
  void SetUp() override {
    SKIP_OR_FAIL_UNLESS(tessary::testing::has_display()) << "needs an X display";
    auto b = x11::LinuxBackend::create();
    ASSERT_TRUE(b) << b.error();
    backend = std::move(*b);
    p = backend->platform();
  }
  std::unique_ptr<x11::LinuxBackend> backend;
  platform::Platform p;
};

TEST_F(ImageTransfer, PngCopiedElsewhereIsReadAsRgba) {
  const RgbaImage image = pattern(300, 200);
  auto png = encode_png(image);
  ASSERT_TRUE(png);
  auto before = p.clipboard->sequence_number();
  auto owner = tessary::testing::xclip_copy("image/png", std::string(png->begin(), png->end()));
  ASSERT_TRUE(owner);
  auto png_format = p.clipboard->register_format("PNG");
  // xclip runs as a separate process, so this waits up to 15 s for the sequence number to move and
  // for PNG to be listed.
  ASSERT_TRUE(eventually(
      [&] { return p.clipboard->sequence_number() != before && p.clipboard->is_format_available(png_format); },
      15s));

  auto read = read_clipboard_image(*p.clipboard, *p.sleeper, real_codec());
  ASSERT_TRUE(read) << read.error();
  EXPECT_EQ(read->width, image.width);
  EXPECT_EQ(read->height, image.height);
  // PNG is lossless, so the decoded pixels must equal the source byte for byte.
  EXPECT_TRUE(read->rgba == image.rgba);
}

TEST_F(ImageTransfer, OurImageReachesOthersAsPngAndBmp) {
  const RgbaImage image = pattern(640, 480);  // the bitmap goes by INCR
  ASSERT_TRUE(write_clipboard_image(*p.clipboard, *p.sleeper, real_codec(), image));

  auto png = tessary::testing::xclip_paste("image/png");
  ASSERT_TRUE(png);
  auto from_png = decode_image({reinterpret_cast<const std::uint8_t*>(png->data()), png->size()});
  ASSERT_TRUE(from_png) << from_png.error();
  EXPECT_TRUE(from_png->rgba == image.rgba);

  auto bmp = tessary::testing::xclip_paste("image/bmp");
  ASSERT_TRUE(bmp);
  ASSERT_GE(bmp->size(), 2u);
  // The `image/bmp` target must start with the "BM" file header, not be a bare DIB.
  EXPECT_EQ(bmp->substr(0, 2), "BM");
  auto from_bmp = decode_image({reinterpret_cast<const std::uint8_t*>(bmp->data()), bmp->size()});
  ASSERT_TRUE(from_bmp) << from_bmp.error();
  EXPECT_EQ(from_bmp->width, image.width);
  EXPECT_EQ(from_bmp->height, image.height);
  // The bitmap path must also keep the alpha and row order exactly.
  EXPECT_TRUE(from_bmp->rgba == image.rgba);
}

}  // namespace
}  // namespace tessary
