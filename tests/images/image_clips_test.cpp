/*
 * Tests add_image and the image-file helpers against a fresh HistoryStore in a temporary folder. A
 * new image must yield <id>.png and <id>-thumb.png under images together with a row, while the
 * same pixel bytes again only move the existing clip to the front. Other cases cover a source file
 * naming the clip, a failed write of either file, folders removed while running, and
 * image_metadata_fallback. pattern builds the inputs; files_in and decode_file inspect what
 * reached the disk.
 */
#include "history/images/image_clips.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <set>

#include "../history/store_fixture.h"
#include "base/text.h"
#include "history/images/image_hash.h"
#include "imaging/decode.h"

namespace tessary {
namespace {

namespace fs = std::filesystem;
using ImageClips = testing_support::StoreTest;

// Byte i is i*7+seed modulo 256, so seed 0 starts 0, 7, 14, 21 and each seed gives different
// pixels and so a different hash.
RgbaImage pattern(uint32_t width, uint32_t height, uint8_t seed = 0) {
  RgbaImage img{width, height, std::vector<uint8_t>(size_t{width} * height * 4)};
  for (size_t i = 0; i < img.rgba.size(); ++i) img.rgba[i] = uint8_t(i * 7 + seed);
  return img;
}

// Without an error_code, directory_iterator throws if the folder is missing, which fails the test.
std::set<std::string> files_in(const fs::path& dir) {
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.insert(e.path().filename().string());
  return names;
}

// A missing file gives an empty byte vector, so the result is a decode error rather than an
// exception.
Result<RgbaImage> decode_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return decode_image(bytes);
}

TEST_F(ImageClips, NewClipboardImageWritesBothFilesAndInserts) {
  HistoryStore& store = open_store();
  const RgbaImage img = pattern(300, 100);
  auto added = add_image(store, img, std::nullopt, SourceApp{"Paint", "mspaint", "/usr/bin/mspaint"}, 100);
  ASSERT_TRUE(added) << added.error();
  ASSERT_TRUE(added->has_value());
  const Clip& clip = **added;
  // The first clip of a fresh store takes id 0, which names its files 0.png and 0-thumb.png.
  EXPECT_EQ(clip.id, 0u);
  EXPECT_EQ(clip.kind, ClipKind::image);
  EXPECT_EQ(clip.text, "Image (300\u00d7100)");
  EXPECT_EQ(clip.width, 300u);
  EXPECT_EQ(clip.height, 100u);
  EXPECT_EQ(clip.source_app, "Paint");
  EXPECT_EQ(clip.source_bundle, "mspaint");
  EXPECT_TRUE(clip.file_paths.empty());
  EXPECT_EQ(clip.image_hash, image_hash(img.rgba));
  // byte_size is the stored PNG's size when no source file is given.
  EXPECT_EQ(clip.byte_size, fs::file_size(dir_ / "images" / "0.png"));
  EXPECT_EQ(list().front(), clip);
  EXPECT_EQ(count_rows("id = 0 AND kind = 'image'"), 1);

  Result<RgbaImage> full = decode_file(dir_ / "images" / "0.png");
  ASSERT_TRUE(full) << full.error();
  EXPECT_EQ(full->rgba, img.rgba);
  Result<RgbaImage> thumb = decode_file(dir_ / "images" / "0-thumb.png");
  ASSERT_TRUE(thumb) << thumb.error();
  // The 300×100 thumbnail comes out 240×80, the same 3:1 shape.
  EXPECT_EQ(thumb->width, 240u);
  EXPECT_EQ(thumb->height, 80u);
}

TEST_F(ImageClips, SamePixelsAgainMovesTheClipToTheFrontWithoutFiles) {
  HistoryStore& store = open_store();
  const RgbaImage img = pattern(20, 10);
  ASSERT_TRUE(add_image(store, img, std::nullopt, std::nullopt, 100));
  // Seed 1 makes the second image differ, so both are real inserts and the store holds two clips.
  ASSERT_TRUE(add_image(store, pattern(20, 10, 1), std::nullopt, std::nullopt, 100));
  const auto files = files_in(dir_ / "images");
  const uint64_t next = store.next_id.load();
  // The duplicate's copied_at must move: the fixture clock goes from 1700000000000 to
  // 1700000005000.
  clock_.advance(5000);

  auto again = add_image(store, img, std::nullopt, std::nullopt, 100);
  ASSERT_TRUE(again) << again.error();
  // A repeat still succeeds but returns an empty optional, and it uses no new id and writes no
  // file.
  EXPECT_FALSE(again->has_value());
  const std::vector<Clip> clips = list();
  ASSERT_EQ(clips.size(), 2u);
  EXPECT_EQ(clips[0].id, 0u);
  EXPECT_EQ(clips[0].copied_at, 1700000005000u);
  EXPECT_EQ(files_in(dir_ / "images"), files);
  EXPECT_EQ(store.next_id.load(), next);
  EXPECT_EQ(count_rows("id = 0 AND copied_at = 1700000005000"), 1);
}

// Equality goes by pixel bytes alone: 2×8 and 4×4 share the same 64 bytes, so the second add finds
// the first clip.
TEST_F(ImageClips, EqualPixelBytesInAnotherShapeAreTheSameImage) {
  HistoryStore& store = open_store();
  RgbaImage tall = pattern(2, 8);
  RgbaImage square{4, 4, tall.rgba};
  ASSERT_TRUE(add_image(store, tall, std::nullopt, std::nullopt, 100));
  auto second = add_image(store, square, std::nullopt, std::nullopt, 100);
  ASSERT_TRUE(second);
  EXPECT_FALSE(second->has_value());
  EXPECT_EQ(list().size(), 1u);
}

TEST_F(ImageClips, SourceFileNamesTheClip) {
  HistoryStore& store = open_store();
  fs::create_directories(dir_ / "shots");
  const fs::path shot = dir_ / "shots" / "Screenshot 1.png";
  { std::ofstream(shot) << std::string(12345, 'x'); }

  // An existing source file gives both the name and the size (12345); a missing one still names
  // the clip but the size falls back to the PNG.
  struct Case {
    fs::path source;
    std::string text;
    std::optional<std::string> byte_size_of;  // file whose size is expected; none: the stored PNG
  };
  const Case cases[] = {
      {shot, "Screenshot 1.png", shot.string()},
      {dir_ / "shots" / "missing.png", "missing.png", std::nullopt},  // unreadable: the PNG's size
      {dir_ / "shots" / "", "Image (3\u00d72)", std::nullopt},       // no final component
      {dir_ / "shots" / "b\xff" "d.png", "b\uFFFD" "d.png", std::nullopt},
  };
  uint8_t seed = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source.string());
    // seed++ keeps each case's pixels distinct; repeated pixels would return an empty optional and
    // end the case early.
    auto added = add_image(store, pattern(3, 2, seed++), c.source, SourceApp{"Screenshot", {}, {}}, 100);
    ASSERT_TRUE(added) << added.error();
    ASSERT_TRUE(added->has_value());
    const Clip& clip = **added;
    EXPECT_EQ(clip.text, c.text);
    ASSERT_EQ(clip.file_paths.size(), 1u);
    // file_paths holds the source path after UTF-8 sanitising, so the invalid byte is U+FFFD there
    // too.
    EXPECT_EQ(clip.file_paths[0], sanitize_utf8(c.source.string()));
    const fs::path sized = c.byte_size_of ? fs::path(*c.byte_size_of) : dir_ / "images" / (std::to_string(clip.id) + ".png");
    EXPECT_EQ(clip.byte_size, fs::file_size(sized));
    EXPECT_EQ(clip.source_app, "Screenshot");
    EXPECT_EQ(clip.source_bundle, std::nullopt);
  }
}

TEST_F(ImageClips, FailedThumbnailUsesUpTheIdAndKeepsTheFullImage) {
  HistoryStore& store = open_store();
  // A folder at the thumbnail's path makes that write fail after the full image is written.
  fs::create_directories(dir_ / "images" / "0-thumb.png");  // a folder where the file should go
  auto failed = add_image(store, pattern(5, 5), std::nullopt, std::nullopt, 100);
  ASSERT_FALSE(failed);
  EXPECT_NE(failed.error().find("0-thumb.png"), std::string::npos) << failed.error();
  EXPECT_TRUE(fs::is_regular_file(dir_ / "images" / "0.png"));
  // Only the full image and the blocking folder remain, with no temporary or partial file.
  EXPECT_EQ(files_in(dir_ / "images"), (std::set<std::string>{"0.png", "0-thumb.png"})) << "a partial file stayed";
  EXPECT_TRUE(list().empty());
  EXPECT_EQ(count_rows(), 0);

  auto next = add_image(store, pattern(6, 6), std::nullopt, std::nullopt, 100);
  ASSERT_TRUE(next) << next.error();
  // The failed add still used id 0, so the next image gets id 1.
  EXPECT_EQ((*next)->id, 1u);
}

TEST_F(ImageClips, FailedFullImageWriteInsertsNothing) {
  HistoryStore& store = open_store();
  // A folder at the full image's path fails the first write, so the thumbnail is never tried.
  fs::create_directories(dir_ / "images" / "0.png");
  auto failed = add_image(store, pattern(5, 5), std::nullopt, std::nullopt, 100);
  ASSERT_FALSE(failed);
  EXPECT_FALSE(fs::exists(dir_ / "images" / "0-thumb.png"));
  EXPECT_TRUE(list().empty());
  // next_id is 1 even though nothing was inserted, so the id is used up here too.
  EXPECT_EQ(store.next_id.load(), 1u);
}

// The user, or a clean-up tool, removed the folders while the program runs.
TEST_F(ImageClips, RemovedFoldersAreMadeAgainForTheNextImage) {
  HistoryStore& store = open_store();
  ASSERT_TRUE(add_image(store, pattern(8, 8, 1), std::nullopt, std::nullopt, 100));
  fs::remove_all(dir_ / "images");
  fs::remove_all(dir_ / "icons");

  auto added = add_image(store, pattern(8, 8, 2), std::nullopt, std::nullopt, 100);
  ASSERT_TRUE(added) << added.error();
  ASSERT_TRUE(added->has_value());
  EXPECT_EQ(files_in(dir_ / "images"), (std::set<std::string>{"1.png", "1-thumb.png"}));
  EXPECT_EQ(count_rows("id = 1"), 1);
  // With no clip id, store_png_file writes the icon and must recreate the icons folder itself.
  ASSERT_TRUE(store_png_file(store, pattern(4, 4), dir_ / "icons" / "gedit.png", std::nullopt));
  EXPECT_TRUE(decode_file(dir_ / "icons" / "gedit.png"));
  for (const char* folder : {"images", "icons"}) {
    // Recreated folders are owner-only (0700), and image files are owner read and write (0600).
    EXPECT_EQ(fs::status(dir_ / folder).permissions(), fs::perms::owner_all) << folder;
  }
  EXPECT_EQ(fs::status(dir_ / "images" / "1.png").permissions(), fs::perms::owner_read | fs::perms::owner_write);
}

TEST_F(ImageClips, MetadataFallback) {
  HistoryStore& store = open_store();
  // A known size is returned unchanged; with none, the size of <id>.png is used, or nullopt when
  // that file is missing.
  EXPECT_EQ(image_metadata_fallback(42, store, 7), 42u);
  EXPECT_EQ(image_metadata_fallback(std::nullopt, store, 7), std::nullopt);
  { std::ofstream(dir_ / "images" / "7.png") << "12345"; }
  // The five-byte 7.png gives 5.
  EXPECT_EQ(image_metadata_fallback(std::nullopt, store, 7), 5u);
}

}  // namespace
}  // namespace tessary
