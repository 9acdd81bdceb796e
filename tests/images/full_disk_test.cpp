// Image files on a disk without room: the data folder on a small tmpfs of
// its own, filled up. Mounting needs the right to (root in CI); without it
// the tests skip.
#include <sys/mount.h>
#include <sys/statvfs.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <set>

#include <gtest/gtest.h>

#include "../history/store_fixture.h"
#include "prerequisite.h"
#include "history/images/app_icons.h"
#include "history/images/clip_image_scheme.h"
#include "history/images/image_clips.h"
#include "imaging/decode.h"
#include "platform/fake/fake_processes.h"

namespace tessary {
namespace {

namespace fs = std::filesystem;

// Pixels that do not compress: the PNG is about as large as they are.
RgbaImage noise(uint32_t width, uint32_t height, uint32_t seed) {
  RgbaImage img{width, height, std::vector<uint8_t>(size_t{width} * height * 4)};
  uint32_t x = seed * 2654435761u + 1;
  for (uint8_t& b : img.rgba) {
    x ^= x << 13, x ^= x >> 17, x ^= x << 5;
    b = uint8_t(x);
  }
  return img;
}

std::set<std::string> names_in(const fs::path& dir) {
  std::set<std::string> names;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(dir, ec)) names.insert(e.path().filename().string());
  return names;
}

Result<RgbaImage> decode_bytes(const std::vector<uint8_t>& bytes) { return decode_image(bytes); }

Result<RgbaImage> decode_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return decode_bytes(std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()));
}

class FullDisk : public testing_support::StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    const bool mounted = ::mount("tessary-test", dir_.c_str(), "tmpfs", 0, "size=1m") == 0;
    SKIP_OR_FAIL_UNLESS(mounted) << "cannot mount a tmpfs here: " << std::strerror(errno);
    mounted_ = true;
    fs::create_directories(dir_ / "images");
    fs::create_directories(dir_ / "icons");
  }
  void TearDown() override {
    store_.reset();
    if (mounted_) ::umount2(dir_.c_str(), MNT_DETACH);
    StoreTest::TearDown();
  }

  std::uint64_t free_bytes() const {
    struct statvfs st {};
    ::statvfs(dir_.c_str(), &st);
    return std::uint64_t{st.f_bavail} * st.f_frsize;
  }
  // Fills the disk, then gives back `room` bytes.
  void fill_leaving(std::uint64_t room) {
    std::ofstream filler(dir_ / "filler", std::ios::binary);
    const std::string block(4096, 'f');
    while (filler.write(block.data(), block.size()) && free_bytes() > 0) {
      filler.flush();
    }
    filler.close();
    fs::resize_file(dir_ / "filler", fs::file_size(dir_ / "filler") - room);
    ASSERT_LT(free_bytes(), room + 8192);
  }
  void make_room() { fs::remove(dir_ / "filler"); }

  fs::path images() const { return dir_ / "images"; }
  bool mounted_ = false;
};

TEST_F(FullDisk, ImageWaitsInMemoryWithItsRowAndIsWrittenOnceThereIsRoom) {
  HistoryStore& store = open_store();
  testing_support::Reports reports(store);
  fill_leaving(64 * 1024);
  const std::uint64_t room = free_bytes();
  const RgbaImage img = noise(200, 200, 1);  // a PNG of about 160 KB

  auto added = add_image(store, img, std::nullopt, std::nullopt, 100);
  ASSERT_TRUE(added) << added.error();
  ASSERT_TRUE(added->has_value());
  const Clip clip = **added;
  // Nothing of it on disk, not even the part that fitted: the room is free again.
  EXPECT_EQ(names_in(images()), std::set<std::string>{});
  EXPECT_EQ(free_bytes(), room);
  ASSERT_EQ(list().size(), 1u);
  EXPECT_EQ(list()[0], clip);
  EXPECT_EQ(count_rows(), 0) << "a row without its image file";
  const std::optional<std::vector<uint8_t>> waiting = waiting_image(store, images() / "0.png");
  ASSERT_TRUE(waiting);
  EXPECT_EQ(clip.byte_size, waiting->size());
  // The disk refused the file; the database was never asked.
  ASSERT_EQ(reports.all().size(), 1u);
  EXPECT_EQ(reports.all()[0].find("the disk refused an image file (" + (images() / "0.png").string() +
                                  ": No space left on device)"),
            0u)
      << reports.all()[0];
  EXPECT_EQ(reports.all()[0].find("database"), std::string::npos) << reports.all()[0];

  // Meanwhile the panel shows it from memory.
  for (const auto& [request, width] : {std::pair{"full/0", 200u}, std::pair{"thumb/0", 128u}}) {
    const ClipImageResponse served = serve_clip_image(store, request);
    ASSERT_EQ(served.status, 200) << request;
    Result<RgbaImage> shown = decode_bytes(served.body);
    ASSERT_TRUE(shown) << shown.error();
    EXPECT_EQ(shown->width, width) << request;
  }

  // Still no room for the image (its thumbnail may fit): nothing half-written.
  EXPECT_FALSE(retry_refused_writes(store));
  for (const std::string& name : names_in(images())) EXPECT_EQ(name, "0-thumb.png");
  EXPECT_EQ(count_rows(), 0);
  make_room();
  EXPECT_TRUE(retry_refused_writes(store));
  EXPECT_EQ(names_in(images()), (std::set<std::string>{"0.png", "0-thumb.png"}));
  Result<RgbaImage> full = decode_file(images() / "0.png");
  ASSERT_TRUE(full) << full.error();
  EXPECT_EQ(full->rgba, img.rgba);
  Result<RgbaImage> thumb = decode_file(images() / "0-thumb.png");
  ASSERT_TRUE(thumb) << thumb.error();
  EXPECT_EQ(thumb->width, 128u);
  EXPECT_EQ(count_rows("id = 0 AND kind = 'image' AND byte_size = " + std::to_string(waiting->size())), 1);
  EXPECT_FALSE(waiting_image(store, images() / "0.png"));
  ASSERT_EQ(reports.all().size(), 2u);
  EXPECT_EQ(reports.all()[1].find("the disk accepts writes again"), 0u) << reports.all()[1];
}

// Link preview images and application icons wait too; the files of a clip
// deleted meanwhile are never written.
TEST_F(FullDisk, WaitingFilesFollowTheirClip) {
  HistoryStore& store = open_store();
  testing_support::Reports reports(store);
  platform::FakeProcesses processes;
  processes.set_icon("/usr/bin/gedit", platform::IconPixels{48, 48, noise(48, 48, 7).rgba});
  fill_leaving(0);

  auto deleted = add_image(store, noise(100, 100, 2), std::nullopt, std::nullopt, 100);
  auto kept = add_image(store, noise(100, 100, 3), std::nullopt, std::nullopt, 100);
  ASSERT_TRUE(deleted && *deleted && kept && *kept);
  const Clip link = insert_clip(store, text_clip("https://example.org/"), {}, 100);
  ASSERT_TRUE(store_png_file(store, noise(80, 40, 4), link_image_path(images(), link.id), link.id));
  extract_app_icon(store, processes, "/usr/bin/gedit", dir_ / "icons" / "gedit.png");
  EXPECT_EQ(names_in(images()), std::set<std::string>{});
  EXPECT_EQ(names_in(dir_ / "icons"), std::set<std::string>{});
  EXPECT_EQ(serve_clip_image(store, "link/" + std::to_string(link.id)).status, 200);
  EXPECT_EQ(serve_clip_image(store, "icon/gedit").status, 200);
  (void)remove_clip(store, (*deleted)->id);  // a refused deletion waits too

  make_room();
  EXPECT_TRUE(retry_refused_writes(store));
  const std::string k = std::to_string((*kept)->id);
  const std::string l = std::to_string(link.id);
  EXPECT_EQ(names_in(images()), (std::set<std::string>{k + ".png", k + "-thumb.png", l + "-link.png"}));
  EXPECT_EQ(names_in(dir_ / "icons"), std::set<std::string>{"gedit.png"});
  Result<RgbaImage> icon = decode_file(dir_ / "icons" / "gedit.png");
  ASSERT_TRUE(icon) << icon.error();
  EXPECT_EQ(icon->width, 48u);
  EXPECT_EQ(count_rows(), 2);
  EXPECT_EQ(count_rows("id = " + std::to_string((*deleted)->id)), 0);

  // Each refuser is named once, with its own cause; the end names the database.
  const std::vector<std::string> said = reports.all();
  ASSERT_EQ(said.size(), 3u);
  EXPECT_EQ(said[0].find("the disk refused an image file (" + images().string() + "/"), 0u) << said[0];
  EXPECT_EQ(said[1].find("the history database " + db_path().string() + " refused a write ("), 0u)
      << said[1];
  EXPECT_NE(said[1].find("full"), std::string::npos) << said[1];
  EXPECT_EQ(said[2].find("the history database " + db_path().string() + " accepts writes again"), 0u)
      << said[2];
}

}  // namespace
}  // namespace tessary
