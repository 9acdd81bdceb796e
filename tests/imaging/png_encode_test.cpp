/*
 * Checks save_png by decoding what it writes and comparing with encode_png's bytes, in a folder
 * named from the process id that SetUp creates and TearDown removes with everything in it. A last
 * test covers paths and images it must refuse.
 */
#include "imaging/png_encode.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include <unistd.h>

#include "fixtures.h"
#include "imaging/decode.h"

namespace tessary {
namespace {

namespace fs = std::filesystem;

std::vector<uint8_t> read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class SavePng : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("tessary-png-" + std::to_string(::getpid()));
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  fs::path dir_;
};

TEST_F(SavePng, WritesADecodablePngReplacingTheOldFile) {
  // A larger file already at the path: its bytes must not survive past the new PNG.
  const fs::path path = dir_ / "a.png";
  { std::ofstream(path) << std::string(100000, 'x'); }
  // Large enough to need many 8 KiB writes.
  const RgbaImage img = testing::gradient(300, 200);
  ASSERT_TRUE(save_png(img, path));
  Result<RgbaImage> back = decode_image(read_file(path));
  ASSERT_TRUE(back) << back.error();
  EXPECT_EQ(back->width, 300u);
  EXPECT_EQ(back->rgba, img.rgba);
}

TEST_F(SavePng, FileAndMemoryGiveTheSameBytes) {
  const RgbaImage img = testing::gradient(50, 40);
  ASSERT_TRUE(save_png(img, dir_ / "b.png"));
  Result<std::vector<uint8_t>> mem = encode_png(img);
  ASSERT_TRUE(mem);
  // Writing to a file must give exactly the bytes of encoding in memory.
  EXPECT_EQ(read_file(dir_ / "b.png"), *mem);
}

TEST_F(SavePng, Failures) {
  const RgbaImage img = testing::gradient(4, 4);
  Status missing_dir = save_png(img, dir_ / "no" / "such" / "x.png");
  ASSERT_FALSE(missing_dir);
  EXPECT_NE(missing_dir.error().find("x.png"), std::string::npos) << missing_dir.error();
  EXPECT_FALSE(save_png(img, dir_));  // a folder
  EXPECT_FALSE(save_png(RgbaImage{0, 0, {}}, dir_ / "empty.png"));
  // 10 bytes cannot hold 4 * 4 * 4 = 64.
  EXPECT_FALSE(save_png(RgbaImage{4, 4, std::vector<uint8_t>(10)}, dir_ / "short.png"));
  EXPECT_FALSE(encode_png(RgbaImage{3, 0, {}}).ok());
}

}  // namespace
}  // namespace tessary
