// The program's memory while a large copied image comes in: it is read from
// the clipboard, stored with its thumbnail and its text recognised, and at
// no time held much more than twice.

#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "../recognition/text_image.h"
#include "imaging/decode.h"
#include "imaging/png_encode.h"
#include "scenario.h"

namespace tessary::e2e {
namespace {

namespace fs = std::filesystem;

// Peak resident memory of a process so far, in KiB.
uint64_t peak_kib(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(in, line);)
    if (line.rfind("VmHWM:", 0) == 0) return std::stoull(line.substr(6));
  return 0;
}

std::string letters(const std::string& text) {
  std::string out;
  for (char c : text)
    if (std::isalpha(static_cast<unsigned char>(c))) out.push_back(static_cast<char>(std::tolower(c)));
  return out;
}

// A white `side` x `side` RGBA PNG with one word drawn near its top left.
bool write_word_png(const fs::path& out, std::uint32_t side, const std::string& word) {
  const fs::path small = out.parent_path() / "word.png";
  if (!testing_support::render_text_png(small, {word}, {"600x160", 72, 110, 0})) return false;
  std::ifstream in(small, std::ios::binary);
  const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const Result<RgbaImage> drawn = decode_image(bytes);
  if (!drawn) return false;
  RgbaImage big{side, side, std::vector<std::uint8_t>(std::size_t{side} * side * 4, 255)};
  for (std::uint32_t y = 0; y < drawn->height; ++y) {
    const auto* row = drawn->rgba.data() + std::size_t{y} * drawn->width * 4;
    std::copy(row, row + std::size_t{drawn->width} * 4, big.rgba.data() + (std::size_t{y + 200} * side + 200) * 4);
  }
  return save_png(big, out).ok();
}

class ImageMemory : public Scenario {};

// 8192 x 8192 pixels are 256 MiB decoded. The watcher holds them once; text
// recognition decodes the stored file again and hands the pixels to the
// engine, which keeps a copy of its own: twice, and a little for the rest.
TEST_F(ImageMemory, ACopiedImageIsNeverHeldMuchMoreThanTwice) {
  constexpr std::uint32_t kSide = 8192;
  constexpr std::uint64_t kDecodedKib = std::uint64_t{kSide} * kSide * 4 / 1024;
  const fs::path png = session.home() / "large.png";
  ASSERT_TRUE(write_word_png(png, kSide, "Harbor")) << "could not draw the test image (ImageMagick's convert)";

  start();
  copy("e2e watcher running");
  const pid_t pid = session.pid();
  const std::uint64_t before = peak_kib(pid);

  auto xclip = session.other_app({"xclip", "-quiet", "-selection", "clipboard", "-t", "image/png", "-i", png.string()});
  ASSERT_TRUE(xclip);
  others.push_back(std::move(*xclip));
  // Recognition is the last to let go of the pixels; its text shows it is done.
  std::string recognised;
  ASSERT_TRUE(eventually(
      [&] {
        recognised = session.sql("SELECT ocr_text FROM clips WHERE kind = 'image'").value_or("");
        return !recognised.empty();
      },
      240s))
      << "the image was not taken, or its text not recognised";
  EXPECT_NE(letters(recognised).find("harbor"), std::string::npos) << recognised;
  EXPECT_EQ(session.sql("SELECT width || 'x' || height FROM clips WHERE kind = 'image'"), "8192x8192");

  const std::uint64_t added = peak_kib(pid) - before;
  std::printf("peak rose by %llu MiB for an image of %llu MiB\n", static_cast<unsigned long long>(added / 1024),
              static_cast<unsigned long long>(kDecodedKib / 1024));
  EXPECT_LE(added, kDecodedKib * 5 / 2) << "peak rose by " << added / 1024 << " MiB for an image of "
                                        << kDecodedKib / 1024 << " MiB";
}

}  // namespace
}  // namespace tessary::e2e
