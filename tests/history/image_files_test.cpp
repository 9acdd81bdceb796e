// Image files are written whole or not at all, into folders made again when
// they were removed, and what a killed write left is found again at start.
#include "history/image_files.h"

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <set>
#include <span>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

namespace tessary {
namespace {

namespace fs = std::filesystem;

std::set<std::string> names_in(const fs::path& dir) {
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.insert(e.path().filename().string());
  return names;
}

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

unsigned mode_of(const fs::path& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

class ImageFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::path(::testing::TempDir()) /
           ("image-files-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "images");
  }
  void TearDown() override { fs::remove_all(dir_); }
  fs::path dir_;
};

TEST_F(ImageFiles, TheOldFileStaysUntilTheNewOneIsWholeAndTakesItsPlace) {
  const fs::path target = dir_ / "images" / "3.png";
  std::ofstream(target) << "the old image";
  const std::string content(100 * 1024, 'n');  // many buffers' worth

  std::set<std::string> during;
  std::string target_during;
  const FileWrite w = write_image_file(target, [&](ReplacingFile& file) {
    file.write(content.data(), content.size() / 2);
    during = names_in(dir_ / "images");
    target_during = read_file(target);
    file.write(content.data() + content.size() / 2, content.size() - content.size() / 2);
  });
  ASSERT_EQ(w.end, FileWriteEnd::written) << w.error;
  EXPECT_EQ(target_during, "the old image");
  ASSERT_EQ(during.size(), 2u);
  const std::string temp = *std::find_if(during.begin(), during.end(), [](const std::string& n) { return n != "3.png"; });
  EXPECT_TRUE(temp.starts_with("3.png.tmp-")) << temp;
  EXPECT_TRUE(is_unfinished_file_name(temp)) << temp;

  EXPECT_EQ(read_file(target), content);
  EXPECT_EQ(names_in(dir_ / "images"), std::set<std::string>{"3.png"});
  EXPECT_EQ(mode_of(target), 0600u);
}

TEST_F(ImageFiles, AFailedWriteLeavesNothingOfItself) {
  const fs::path kept = dir_ / "images" / "4.png";
  std::ofstream(kept) << "the old image";
  const std::string half(40 * 1024, 'h');
  struct Case {
    const char* name;
    fs::path target;
    std::function<void(ReplacingFile&)> fill;
  };
  const Case cases[] = {
      {"the content fails half-way", kept,
       [&](ReplacingFile& f) {
         f.write(half.data(), half.size());
         f.fail("PNG encoding failed: broken");
       }},
      {"a folder has the name", dir_ / "images" / "5-thumb.png",
       [&](ReplacingFile& f) { f.write(half.data(), half.size()); }},
  };
  fs::create_directories(dir_ / "images" / "5-thumb.png");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const FileWrite w = write_image_file(c.target, c.fill);
    EXPECT_EQ(w.end, FileWriteEnd::failed);
    EXPECT_NE(w.error.find(c.target.filename().string()), std::string::npos) << w.error;
    EXPECT_EQ(names_in(dir_ / "images"), (std::set<std::string>{"4.png", "5-thumb.png"}));
  }
  EXPECT_EQ(read_file(kept), "the old image");
}

// The folders are the user's alone, also when the umask would open them.
TEST_F(ImageFiles, RemovedFoldersAreMadeAgainPrivate) {
  const mode_t old_umask = ::umask(0);
  fs::remove_all(dir_);
  const std::string bytes = "png bytes";
  const std::span<const std::uint8_t> span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
  const FileWrite w = write_image_file(dir_ / "images" / "7.png", span);
  const FileWrite icon = write_image_file(dir_ / "icons" / "gedit.png", span);
  ::umask(old_umask);
  ASSERT_EQ(w.end, FileWriteEnd::written) << w.error;
  ASSERT_EQ(icon.end, FileWriteEnd::written) << icon.error;
  EXPECT_EQ(read_file(dir_ / "images" / "7.png"), bytes);
  for (const fs::path& folder : {dir_, dir_ / "images", dir_ / "icons"}) EXPECT_EQ(mode_of(folder), 0700u) << folder;
  EXPECT_EQ(mode_of(dir_ / "images" / "7.png"), 0600u);
  EXPECT_EQ(mode_of(dir_ / "icons" / "gedit.png"), 0600u);
}

// A write killed half-way leaves its temporary file and nothing under the
// image's name; the clean-up at start finds it and nothing else.
TEST_F(ImageFiles, AKilledWriteLeavesOnlyATemporaryFileThatIsCleanedUp) {
  const fs::path target = dir_ / "images" / "9.png";
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ReplacingFile file(target);
    const std::string part(64 * 1024, 'k');
    file.write(part.data(), part.size());
    file.write(part.data(), part.size());  // the first buffers reach the disk
    ::raise(SIGKILL);
    ::_exit(1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_FALSE(fs::exists(target));
  const std::set<std::string> left = names_in(dir_ / "images");
  ASSERT_EQ(left.size(), 1u);
  EXPECT_GT(fs::file_size(dir_ / "images" / *left.begin()), 0u);

  std::ofstream(dir_ / "images" / "8.png") << "whole";
  std::ofstream(dir_ / "images" / "8-thumb.png") << "whole";
  std::ofstream(dir_ / "images" / "notes.tmp-abc") << "not ours";     // too short a mark
  std::ofstream(dir_ / "images" / "x.png.tmp-abcdef.png") << "an icon";  // a name a bundle key can give
  fs::create_directories(dir_ / "images" / "dir.png.tmp-ABC123");        // not a file
  remove_unfinished_files(dir_ / "images");
  EXPECT_EQ(names_in(dir_ / "images"),
            (std::set<std::string>{"8.png", "8-thumb.png", "notes.tmp-abc", "x.png.tmp-abcdef.png", "dir.png.tmp-ABC123"}));
}

}  // namespace
}  // namespace tessary
