/*
 * Tests read_file and read_file_bytes. Regular files are read whole, embedded NULs included. FIFOs
 * and folders are refused, with the error code reported through the optional err pointer. A size
 * limit is enforced before reading, or during reading when the size is unknown. own_command_line
 * is also checked.
 */
#include "base/read_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>

#include <gtest/gtest.h>

#include "read_watch.h"

namespace tessary {
namespace {

namespace fs = std::filesystem;

class ReadFile : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("read_file_test_" + std::to_string(::getpid()));
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  fs::path dir_;
};

TEST_F(ReadFile, ReadsRegularFilesWholeAndRefusesWhatIsNotOne) {
  // The length, 38, is given explicitly so the embedded NUL and everything after it are kept.
  const std::string content("bytes\0with a NUL and more than nothing", 38);
  std::ofstream(dir_ / "file", std::ios::binary) << content;
  EXPECT_EQ(read_file(dir_ / "file").value(), content);
  EXPECT_EQ(read_file_bytes(dir_ / "file").value(), std::vector<std::uint8_t>(content.begin(), content.end()));

  // A FIFO would block a reader until someone writes to it.
  ASSERT_EQ(::mkfifo((dir_ / "fifo").c_str(), 0600), 0);
  int err = -1;
  EXPECT_FALSE(read_file(dir_ / "fifo", &err).ok());
  // For the FIFO, err is set to 0, which tells a refusal by file type apart from a system error.
  EXPECT_EQ(err, 0);

  EXPECT_FALSE(read_file(dir_, &err).ok());
  EXPECT_EQ(err, EISDIR);
  const auto missing = read_file(dir_ / "missing", &err);
  EXPECT_EQ(err, ENOENT);
  // The error text is the system's description of ENOENT.
  EXPECT_EQ(missing.error(), "No such file or directory");
}

TEST_F(ReadFile, AFilePastTheLimitIsRefusedUnread) {
  const fs::path file = dir_ / "file";
  std::ofstream(file, std::ios::binary) << "0123456789";
  // A limit equal to the size, 10, is accepted, so the limit is inclusive.
  EXPECT_EQ(read_file(file, nullptr, 10).value(), "0123456789");
  testing_support::ReadWatch watch(file);
  ASSERT_TRUE(watch.watching());
  int err = 0;
  // Ten bytes against a limit of 9 gives EFBIG, and the watch confirms the file was never read.
  EXPECT_FALSE(read_file_bytes(file, &err, 9).ok());
  EXPECT_EQ(err, EFBIG);
  EXPECT_FALSE(watch.was_read());
  // A file that reports no size (as /proc files do) is held to the limit as it is read.
  EXPECT_FALSE(read_file("/proc/self/status", &err, 16).ok());
  EXPECT_EQ(err, EFBIG);
}

TEST(OwnCommandLine, StartsWithTheProgram) {
  const std::vector<std::string> args = own_command_line();
  ASSERT_FALSE(args.empty());
  // The first argument is the test program's own path, which contains "base_tests".
  EXPECT_NE(args[0].find("base_tests"), std::string::npos) << args[0];
}

}  // namespace
}  // namespace tessary
