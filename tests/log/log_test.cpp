/*
 * Tests LogWriter, which sends each line to a descriptor standing in for standard error, prefixed
 * "tessary: ", and to a log file as the clock's whole seconds followed by the text. Each test
 * installs a ManualClock so the stamps are fixed, and restores the default clock afterwards. Each
 * test also gets its own temporary folder. The cases cover lines said before the path is set and
 * the bound on them, and deleted, unopenable, read-only and symlinked files. They also cover many
 * threads at once and the process-wide functions that write to descriptor 2.
 */
#include "state/log.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "base/clock.h"
#include "state/log_writer.h"

namespace tessary {
namespace {

namespace fs = std::filesystem;

// Returns the whole file as bytes, or an empty string when it cannot be opened.
std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Stands in for standard error: a file the test reads back.
class CapturedFd {
 public:
  // O_TRUNC makes each capture start empty, which matters where a loop reopens the same path.
  // O_APPEND keeps each write at the end of the file.
  explicit CapturedFd(const fs::path& p)
      : path_(p), fd_(::open(p.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_APPEND, 0644)) {}
  ~CapturedFd() { ::close(fd_); }
  int fd() const { return fd_; }
  std::string text() const { return slurp(path_); }

 private:
  fs::path path_;
  int fd_;
};

class LogTest : public ::testing::Test {
 protected:
  // The folder name carries the process id and test name. Every logger reads the manual clock
  // until TearDown passes nullptr.
  void SetUp() override {
    dir_ = fs::path(::testing::TempDir()) /
           ("log-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    set_clock_for_testing(&clock_);
  }
  void TearDown() override {
    set_clock_for_testing(nullptr);
    fs::remove_all(dir_);
  }

  ManualClock clock_{1704067200000};  // 2024-01-01 00:00:00 UTC
  fs::path dir_;
};

TEST_F(LogTest, WritesTheStampedLineAndTheStderrLine) {
  CapturedFd err(dir_ / "stderr");
  LogWriter log(err.fd());
  log.set_path(dir_ / "tessary.log");
  // 999 ms past the whole second still prints that second.
  clock_.advance(999);  // fractions of a second are dropped
  log.line("restart requested");
  EXPECT_EQ(slurp(dir_ / "tessary.log"), "1704067200 restart requested\n");
  EXPECT_EQ(err.text(), "tessary: restart requested\n");

  // A negative time prints as 0, and a line containing a newline is written unchanged with one
  // newline added after it.
  clock_.set(-5000);  // before 1970
  log.line("two\nlines");
  EXPECT_EQ(slurp(dir_ / "tessary.log"), "1704067200 restart requested\n0 two\nlines\n");
}

// What is said before the file is known (a backend starting before the data
// folder is found) reaches it once it is, with the time it was said.
TEST_F(LogTest, LinesBeforeThePathReachTheFileOnceItIsSetAndTheFirstPathWins) {
  CapturedFd err(dir_ / "stderr");
  LogWriter log(err.fd());
  log.line("early");
  clock_.advance(5000);
  log.set_path(dir_ / "tessary.log");
  EXPECT_EQ(slurp(dir_ / "tessary.log"), "1704067200 early\n");
  // The second path is ignored, so other.log is never created.
  log.set_path(dir_ / "other.log");
  log.line("late");
  // to_stderr writes to standard error only, so "stderr only" never reaches the file.
  log.to_stderr("stderr only");
  EXPECT_EQ(slurp(dir_ / "tessary.log"), "1704067200 early\n1704067205 late\n");
  EXPECT_FALSE(fs::exists(dir_ / "other.log"));
  EXPECT_EQ(err.text(), "tessary: early\ntessary: late\ntessary: stderr only\n");
}

// A program that says a great deal before its log file is known keeps only
// so much of it, and says how much more went to standard error only.
TEST_F(LogTest, EarlyLinesAreKeptWithinABound) {
  CapturedFd err(dir_ / "stderr");
  LogWriter log(err.fd());
  const std::string body(1000, 'x');
  // said is twice as many 1000-byte lines as the early buffer could hold.
  const std::size_t said = 2 * LogWriter::kEarlyBytes / body.size();
  for (std::size_t i = 0; i < said; ++i) log.line(body);
  log.set_path(dir_ / "tessary.log");
  const std::string text = slurp(dir_ / "tessary.log");
  // The 200 spare bytes leave room for the summary line.
  EXPECT_LE(text.size(), LogWriter::kEarlyBytes + 200);
  const std::string line = "1704067200 " + body + "\n";
  // A stamped line is 11 + 1000 + 1 = 1012 bytes. kept is how many whole lines fit in kEarlyBytes,
  // and the remaining said - kept are reported as one count.
  const std::size_t kept = LogWriter::kEarlyBytes / line.size();
  std::string expected;
  for (std::size_t i = 0; i < kept; ++i) expected += line;
  expected += "1704067200 " + std::to_string(said - kept) +
              " more lines said before the log file was set reached standard error only\n";
  EXPECT_EQ(text, expected);
  // Standard error still gets every one of the lines, none dropped.
  EXPECT_EQ(err.text().size(), said * ("tessary: " + body + "\n").size());
}

TEST_F(LogTest, ADeletedFileIsCreatedAgain) {
  CapturedFd err(dir_ / "stderr");
  LogWriter log(err.fd());
  log.set_path(dir_ / "tessary.log");
  log.line("one");
  // After the file is removed, the next line creates it again. "one" went with the deleted file.
  fs::remove(dir_ / "tessary.log");
  log.line("two");
  EXPECT_EQ(slurp(dir_ / "tessary.log"), "1704067200 two\n");
}

TEST_F(LogTest, AFileThatCannotBeOpenedOrWrittenIsSkippedSilently) {
  struct Case {
    fs::path path;
  } cases[] = {
      {dir_},                           // a folder
      {dir_ / "missing" / "x.log"},     // a missing folder
      {"/dev/full"},                    // every write fails
  };
  for (const auto& c : cases) {
    CapturedFd err(dir_ / "stderr");
    LogWriter log(err.fd());
    log.set_path(c.path);
    log.line("still here");
    EXPECT_EQ(err.text(), "tessary: still here\n") << c.path;
  }
  // The writer creates no folders on the way to its path.
  EXPECT_FALSE(fs::exists(dir_ / "missing"));
}

TEST_F(LogTest, AReadOnlyFileIsLeftAlone) {
  const fs::path p = dir_ / "tessary.log";
  std::ofstream(p) << "kept\n";
  fs::permissions(p, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  // Permission bits do not stop a privileged user; the immutable flag does.
  bool immutable = false;
  // Permission bits cannot stop a user who can still write. For that user the immutable flag is
  // set, and the test is skipped when it cannot be.
  if (::access(p.c_str(), W_OK) == 0) {
    const int fd = ::open(p.c_str(), O_RDONLY);
    int flags = 0;
    if (fd >= 0 && ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0) {
      flags |= FS_IMMUTABLE_FL;
      immutable = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    }
    if (fd >= 0) ::close(fd);
    if (!immutable) GTEST_SKIP() << "cannot make a file read-only for this user";
  }
  CapturedFd err(dir_ / "stderr");
  LogWriter log(err.fd());
  log.set_path(p);
  log.line("not written");
  const std::string content = slurp(p);
  // The flag is cleared right after reading, so TearDown can delete the file.
  if (immutable) {
    const int fd = ::open(p.c_str(), O_RDONLY);
    int flags = 0;
    ::ioctl(fd, FS_IOC_GETFLAGS, &flags);
    flags &= ~FS_IMMUTABLE_FL;
    ::ioctl(fd, FS_IOC_SETFLAGS, &flags);
    ::close(fd);
  }
  EXPECT_EQ(content, "kept\n");
  EXPECT_EQ(err.text(), "tessary: not written\n");
}

// A link in the log file's place is never written through: the lines go to
// standard error, which says why once, and to the file again once a file can
// be made there.
TEST_F(LogTest, ALinkInTheFilesPlaceIsNotWrittenThrough) {
  const fs::path target = dir_ / "users-own";
  std::ofstream(target) << "the user's own\n";
  fs::permissions(target, fs::perms(0644), fs::perm_options::replace);
  const fs::path p = dir_ / "tessary.log";
  fs::create_symlink(target, p);
  CapturedFd err(dir_ / "stderr");
  LogWriter log(err.fd());
  log.set_path(p);
  log.line("one");
  log.line("two");
  EXPECT_EQ(slurp(target), "the user's own\n");
  // The target's mode is unchanged, so nothing was written or changed through the link.
  EXPECT_EQ(fs::status(target).permissions(), fs::perms(0644));
  const std::string said = err.text();
  const std::string note = "tessary: the log file " + p.string() + " is a symbolic link";
  EXPECT_NE(said.find("tessary: one\n"), std::string::npos) << said;
  EXPECT_NE(said.find("tessary: two\n"), std::string::npos) << said;
  ASSERT_NE(said.find(note), std::string::npos) << said;
  // Equal first and last positions mean the note was given exactly once for the two lines.
  EXPECT_EQ(said.find(note), said.rfind(note)) << "said more than once: " << said;

  // Once the link is gone, the next line creates a regular file at the path.
  fs::remove(p);
  log.line("three");
  EXPECT_FALSE(fs::is_symlink(p));
  EXPECT_EQ(slurp(p), "1704067200 three\n");
}

TEST_F(LogTest, LinesFromManyThreadsNeverMix) {
  CapturedFd err(dir_ / "stderr");
  LogWriter log(err.fd());
  log.set_path(dir_ / "tessary.log");
  const std::string body(300, 'x');
  std::vector<std::thread> threads;
  // 8 threads write 200 lines each, 1600 in all. A line is the 11-byte stamp, one digit and the
  // 300-byte body, so any interleaving shows up as a wrong length or wrong content.
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 200; ++i) log.line(std::to_string(t) + body);
    });
  }
  for (auto& th : threads) th.join();
  std::istringstream lines(slurp(dir_ / "tessary.log"));
  std::string line;
  int count = 0;
  while (std::getline(lines, line)) {
    ++count;
    ASSERT_EQ(line.size(), 11 + 1 + body.size()) << line.substr(0, 40);
    EXPECT_EQ(line.substr(0, 11), "1704067200 ");
    EXPECT_EQ(line.substr(12), body);
  }
  EXPECT_EQ(count, 1600);
}

TEST_F(LogTest, ProcessWideWriterUsesStandardError) {
  // Descriptor 2 is duplicated so it can be pointed at the capture and restored afterwards.
  const int saved = ::dup(2);
  CapturedFd err(dir_ / "stderr");
  ::dup2(err.fd(), 2);
  log_line("through the process writer");
  log_stderr("stderr only");
  set_log_path(dir_ / "tessary.log");
  log_line("into the file");
  ::dup2(saved, 2);
  ::close(saved);
  // The line said before set_log_path reaches the file, and log_stderr's line does not.
  EXPECT_EQ(err.text(),
            "tessary: through the process writer\ntessary: stderr only\ntessary: into the file\n");
  EXPECT_EQ(slurp(dir_ / "tessary.log"), "1704067200 through the process writer\n1704067200 into the file\n");
}

}  // namespace
}  // namespace tessary
