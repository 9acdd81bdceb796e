/*
 * Tests narrow_private_file and make_private_folder in a per-process temporary folder. Its "data"
 * folder stands for the app's folder and its "mine" folder for the user's own files. mode_of and
 * slurp read each target's mode and contents afterwards, so any change made through a symlink
 * shows.
 */
#include "base/private_folder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

namespace tessary {
namespace {

namespace fs = std::filesystem;

mode_t mode_of(const fs::path& path) {
  struct stat st {};
  // stat follows symlinks, so this reports the target's mode. Only the 07777 bits are kept
  // (permissions plus setuid, setgid and sticky), and a failed stat reads as 0.
  return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

std::string slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class PrivateFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    // The pid keeps parallel runs apart, and remove_all clears anything left by an earlier run
    // with the same pid.
    dir_ = fs::temp_directory_path() / ("private_folder_test_" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "data");
    fs::create_directories(dir_ / "mine");
  }
  void TearDown() override { fs::remove_all(dir_); }

  // A file of the user's own, outside the data folder.
  fs::path own_file(const std::string& name, mode_t mode) {
    const fs::path p = dir_ / "mine" / name;
    // chmod then sets the exact mode, whatever the umask left on creation.
    std::ofstream(p) << "the user's own " << name;
    ::chmod(p.c_str(), mode);
    return p;
  }
  fs::path own_folder(const std::string& name, mode_t mode) {
    const fs::path p = dir_ / "mine" / name;
    fs::create_directory(p);
    ::chmod(p.c_str(), mode);
    return p;
  }

  fs::path dir_;
};

TEST_F(PrivateFolder, FilesAreNarrowedInPlaceAndNeverThroughALink) {
  const fs::path data = dir_ / "data";
  std::ofstream(data / "wide") << "x";
  ::chmod((data / "wide").c_str(), 0644);
  EXPECT_TRUE(narrow_private_file(data / "wide").ok());
  // 0644 is narrowed to 0600, so only the owner may read and write.
  EXPECT_EQ(mode_of(data / "wide"), 0600u);

  // A missing file counts as success, and nothing is created.
  EXPECT_TRUE(narrow_private_file(data / "missing").ok());
  EXPECT_FALSE(fs::exists(data / "missing"));

  const fs::path target = own_file("notes", 0644);
  fs::create_symlink(target, data / "linked");
  const Status linked = narrow_private_file(data / "linked");
  ASSERT_FALSE(linked.ok());
  // The refusal names the link's path, not the target's.
  EXPECT_NE(linked.error().find((data / "linked").string()), std::string::npos) << linked.error();
  EXPECT_EQ(mode_of(target), 0644u);
  EXPECT_EQ(slurp(target), "the user's own notes");
  EXPECT_TRUE(fs::is_symlink(data / "linked"));
}

// A folder reached through a link is used only as it is: the user's own,
// already private folder (one moved elsewhere keeps its mode) is fine; any
// other is refused by name and left unchanged.
TEST_F(PrivateFolder, AFolderIsNarrowedInPlaceAndNeverThroughALink) {
  const fs::path data = dir_ / "data";
  fs::create_directory(data / "wide");
  ::chmod((data / "wide").c_str(), 0755);
  EXPECT_TRUE(make_private_folder(data / "wide").ok());
  EXPECT_EQ(mode_of(data / "wide"), 0700u);

  struct Case {
    const char* what;
    fs::path target;
    bool used;
  };
  // Only a link to a folder that is already 0700 is accepted. A folder others may enter, a file or
  // a missing target is refused.
  const Case cases[] = {
      {"a private folder", own_folder("moved", 0700), true},
      {"a folder others may enter", own_folder("open", 0755), false},
      {"a file", own_file("file", 0644), false},
      {"nothing", dir_ / "mine" / "missing", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path link = data / (std::string("link to ") + c.what);
    fs::create_symlink(c.target, link);
    const mode_t before = mode_of(c.target);
    const Status s = make_private_folder(link);
    EXPECT_EQ(s.ok(), c.used) << (s.ok() ? "" : s.error());
    if (!s.ok()) {
      EXPECT_NE(s.error().find(link.string()), std::string::npos) << s.error();
    }
    // The target's mode is unchanged in every case, accepted ones included.
    EXPECT_EQ(mode_of(c.target), before);
    EXPECT_TRUE(fs::is_symlink(link));
  }
  // A missing target is not created through the link.
  EXPECT_FALSE(fs::exists(dir_ / "mine" / "missing"));
}

}  // namespace
}  // namespace tessary
