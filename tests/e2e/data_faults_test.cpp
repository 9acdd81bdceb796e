// The real program meeting what a desktop meets in real life: a full disk, a
// settings file it cannot use, a damaged or locked database, and a home that
// other users may enter. Started with the usual umask 022, its standard error
// kept in a file.

#include <sys/mount.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "prerequisite.h"
#include "scenario.h"

namespace tessary::e2e {
namespace {

namespace fs = std::filesystem;

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

void write_file(const fs::path& path, const std::string& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

std::vector<std::string> lines_with(const std::string& text, const std::string& needle) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (line.find(needle) != std::string::npos) out.push_back(line);
  }
  return out;
}

unsigned mode_of(const fs::path& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return 0;
  return st.st_mode & 07777;
}

class DataFaults : public Scenario {
 protected:
  fs::path app_dir() const { return session.home() / "data" / "com.morwick.tessary"; }
  fs::path database() const { return app_dir() / "history.sqlite"; }
  fs::path stderr_file(int launch) const { return session.home() / ("stderr-" + std::to_string(launch)); }
  std::string stderr_text() const { return read_file(stderr_file(launches_)); }

  // The program as a desktop starts it, with the usual umask; standard error
  // kept in a file.
  void launch() {
    program_.reset();
    ++launches_;
    auto child = session.other_app(
        {"sh", "-c", "umask 022 && exec \"$0\" 2>\"$1\"", Session::program(), stderr_file(launches_).string()});
    ASSERT_TRUE(child) << "could not start " << Session::program();
    program_.emplace(std::move(*child));
  }
  // Launches and waits for the start-up line.
  void launch_and_wait() {
    launch();
    const std::string line = "started pid=" + std::to_string(program_->pid());
    ASSERT_TRUE(eventually([&] { return stderr_text().find(line) != std::string::npos || !program_->running(); }, 60s));
    ASSERT_NE(stderr_text().find(line), std::string::npos) << "the program ended during start-up: " << stderr_text();
  }
  // Copies in another application and waits until the program has read the
  // copy, for a copy that the database may refuse: xclip counts the
  // requests it has served.
  void copy_and_wait_for_capture(const std::string& text) {
    auto xclip = session.other_app(
        {"sh", "-c", "exec xclip -verbose -quiet -selection clipboard -t UTF8_STRING -i 2>&1"}, text);
    ASSERT_TRUE(xclip);
    ASSERT_TRUE(xclip->read_until("selection request number 2", 60s)) << "the program did not read the copy";
    others.push_back(std::move(*xclip));
  }
  // The exit code of a program that ends by itself.
  std::optional<int> exit_code() { return program_->wait(60s); }
  void stop() { program_.reset(); }

  std::optional<testing::ChildProcess> program_;
  int launches_ = 0;
};

// A folder of the data folder's name on a small tmpfs of its own, unmounted
// again at the end (after the program has ended).
class SmallDisk {
 public:
  explicit SmallDisk(fs::path at) : at_(std::move(at)) {
    fs::create_directories(at_);
    if (::mount("tessary-test", at_.c_str(), "tmpfs", 0, "size=2m") != 0) problem_ = std::strerror(errno);
  }
  ~SmallDisk() {
    if (problem_.empty()) ::umount2(at_.c_str(), MNT_DETACH);
  }
  const std::string& problem() const { return problem_; }
  bool grow() { return ::mount(nullptr, at_.c_str(), nullptr, MS_REMOUNT, "size=64m") == 0; }

 private:
  fs::path at_;
  std::string problem_;
};

TEST_F(DataFaults, FullDiskLosesNothingOnceThereIsRoomAgain) {
  std::optional<SmallDisk> disk(app_dir());
  SKIP_OR_FAIL_UNLESS(disk->problem().empty()) << "cannot mount a tmpfs here: " << disk->problem();
  launch_and_wait();
  // Taken once the watcher has had its first look, so the large copies
  // below are all seen.
  copy("e2e watcher running");

  // About 540 KB each: the third or fourth no longer fits in 2 MB.
  std::vector<std::string> copied;
  for (int i = 0; i < 6; ++i) {
    copied.push_back("e2e full disk " + std::to_string(i) + " " + std::string(540 * 1024, char('a' + i)));
    copy_and_wait_for_capture(copied.back());
  }
  // Standard error: the log file is on the full disk too.
  ASSERT_TRUE(eventually([&] { return !lines_with(stderr_text(), "refused a write").empty(); }, 30s))
      << stderr_text();
  const auto refused = lines_with(stderr_text(), "refused a write");
  ASSERT_EQ(refused.size(), 1u) << "reported once, not per write";
  EXPECT_NE(refused[0].find(database().string()), std::string::npos) << refused[0];
  EXPECT_NE(refused[0].find("database or disk is full"), std::string::npos) << refused[0];
  const std::string stored = session.sql("SELECT count(*) FROM clips WHERE text LIKE 'e2e full disk %'").value_or("?");
  EXPECT_NE(stored, "6") << "the disk took every clip: the test shows nothing";

  ASSERT_TRUE(disk->grow()) << std::strerror(errno);
  const std::string recovered = "the history database " + database().string() + " accepts writes again";
  ASSERT_TRUE(eventually([&] { return !lines_with(stderr_text(), recovered).empty(); }, 30s)) << stderr_text();
  EXPECT_EQ(lines_with(stderr_text(), recovered).size(), 1u);
  EXPECT_EQ(lines_with(read_file(app_dir() / "tessary.log"), recovered).size(), 1u);
  stop();

  // After a restart the history is what the panel showed: every copy.
  launch_and_wait();
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(session.sql("SELECT length(text) FROM clips WHERE text LIKE 'e2e full disk " + std::to_string(i) +
                          " %'"),
              std::to_string(copied[std::size_t(i)].size()))
        << "clip " << i;
  }
  stop();
}

// An image the disk has no room for: nothing half-written shows in the
// images folder, the panel keeps the clip, and once there is room its files
// and its row are written.
TEST_F(DataFaults, ImageCopiedOntoAFullDiskIsWrittenOnceThereIsRoom) {
  std::optional<SmallDisk> disk(app_dir());
  SKIP_OR_FAIL_UNLESS(disk->problem().empty()) << "cannot mount a tmpfs here: " << disk->problem();
  launch_and_wait();
  copy("e2e watcher running");
  // Noise does not compress: its PNG is about 350 KB, far more than is left.
  auto png = testing::run_output({"convert", "-size", "300x300", "xc:", "+noise", "Random", "png:-"});
  ASSERT_TRUE(png) << "ImageMagick could not make a PNG";
  constexpr std::uintmax_t kLeft = 64 * 1024;
  const fs::path filler = app_dir() / "filler";
  {
    std::ofstream out(filler, std::ios::binary);
    const std::string block(64 * 1024, 'f');
    while (out.write(block.data(), block.size()) && out.flush()) {
    }
  }
  fs::resize_file(filler, fs::file_size(filler) - kLeft);
  ASSERT_LT(fs::space(app_dir()).available, png->size() / 2);

  own_with_xclip("image/png", *png);
  const fs::path images = app_dir() / "images";
  const std::string refused = "the disk refused an image file (" + images.string() + "/";
  ASSERT_TRUE(eventually([&] { return !lines_with(stderr_text(), refused).empty(); }, 60s)) << stderr_text();
  EXPECT_NE(lines_with(stderr_text(), refused)[0].find("No space left on device"), std::string::npos)
      << lines_with(stderr_text(), refused)[0];
  std::vector<std::string> seen;
  for (const auto& entry : fs::directory_iterator(images)) seen.push_back(entry.path().filename().string());
  EXPECT_TRUE(seen.empty()) << "on the full disk: " << seen.front();
  EXPECT_EQ(session.sql("SELECT count(*) FROM clips WHERE kind = 'image'"), "0");

  fs::remove(filler);
  ASSERT_EQ(await_row("SELECT count(*) FROM clips WHERE kind = 'image'", "1"), "1");
  const std::string id = session.sql("SELECT id FROM clips WHERE kind = 'image'").value_or("?");
  for (const std::string& name : {id + ".png", id + "-thumb.png"}) {
    auto size = testing::run_output({"identify", "-format", "%wx%h", (images / name).string()});
    ASSERT_TRUE(size) << name << " is not a whole PNG";
    EXPECT_EQ(*size, name.ends_with("-thumb.png") ? "128x128" : "300x300") << name;
  }
  EXPECT_EQ(lines_with(stderr_text(), "accepts writes again").size(), 1u) << stderr_text();
  stop();
}

// A disk that filled up while the program was not running: the start ends
// with a message that says where and why, and a failure code. The history
// was closed cleanly, so SQLite must make its shared-memory file anew, which
// fails as a "disk I/O error".
TEST_F(DataFaults, FullDiskAtStartEndsItNamingTheFolder) {
  std::optional<SmallDisk> disk(app_dir());
  SKIP_OR_FAIL_UNLESS(disk->problem().empty()) << "cannot mount a tmpfs here: " << disk->problem();
  ASSERT_TRUE(testing::run_output({"sqlite3", database().string(), "PRAGMA journal_mode = WAL; CREATE TABLE t (x);"}));
  ASSERT_FALSE(fs::exists(database().string() + "-shm"));
  {
    std::ofstream out(app_dir() / "filler", std::ios::binary);
    const std::string block(64 * 1024, 'f');
    while (out.write(block.data(), block.size()) && out.flush()) {
    }
  }
  launch();
  const std::optional<int> code = exit_code();
  ASSERT_TRUE(code) << "the program did not end: " << stderr_text();
  EXPECT_EQ(*code, 1) << stderr_text();
  EXPECT_EQ(lines_with(stderr_text(), "the disk that holds " + app_dir().string() + " is full").size(), 1u)
      << stderr_text();
}

struct UnusableSettings {
  const char* name;
  std::string bytes;
  const char* reason;  // part of the reason given
  bool moved = false;  // too large to read: moved aside, not copied
};

// Named, not printed: one of them is 50 MB.
void PrintTo(const UnusableSettings& s, std::ostream* out) { *out << s.name; }

class UnusableSettingsFile : public DataFaults, public ::testing::WithParamInterface<UnusableSettings> {};

// Defaults are in use, as before, but the user's file is kept before the
// first save of a setting could replace it, and the user is told where.
TEST_P(UnusableSettingsFile, IsKeptBesideItAndNamed) {
  const fs::path file = app_dir() / "settings.json";
  write_file(file, GetParam().bytes);
  write_file(app_dir() / "settings.json.invalid", "an older invalid file");
  const auto inode = [](const fs::path& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
  };
  const ino_t original = inode(file);
  launch_and_wait();

  EXPECT_TRUE(read_file(app_dir() / "settings.json.invalid") == GetParam().bytes) << "the copy differs";
  if (GetParam().moved) {
    EXPECT_FALSE(fs::exists(file)) << "the file is still there";
    EXPECT_EQ(inode(app_dir() / "settings.json.invalid"), original) << "copied, not moved";
  } else {
    EXPECT_TRUE(read_file(file) == GetParam().bytes) << "the file itself was changed";
  }
  const auto said = lines_with(stderr_text(), "the settings file " + file.string());
  ASSERT_EQ(said.size(), 1u) << stderr_text();
  EXPECT_NE(said[0].find(GetParam().reason), std::string::npos) << said[0];
  EXPECT_NE(said[0].find("the default settings are in use"), std::string::npos) << said[0];
  EXPECT_NE(said[0].find((GetParam().moved ? "was moved to " : "was kept as ") + file.string() + ".invalid"),
            std::string::npos)
      << said[0];
  EXPECT_EQ(lines_with(read_file(app_dir() / "tessary.log"), "the settings file " + file.string()).size(), 1u);
  EXPECT_EQ(mode_of(app_dir() / "settings.json.invalid"), 0600u);
}

std::string garbage() {
  std::string bytes;
  for (int i = 0; i < 4096; ++i) bytes.push_back(char((i * 37 + 11) % 256));
  return bytes;
}

INSTANTIATE_TEST_SUITE_P(
    Files, UnusableSettingsFile,
    ::testing::Values(UnusableSettings{"WrongType", R"({"historyLimit": 50, "showPreview": "no"})", "invalid type"},
                      UnusableSettings{"Garbage", garbage(), "UTF-8"},
                      UnusableSettings{"Huge", "{\"shortcut\": \"" + std::string(50u << 20, 'x') + "\"",
                                       "larger than 1 MiB", true}),
    [](const auto& info) { return std::string(info.param.name); });

// Random bytes or a mangled table of contents: the file is kept aside, with
// its log file, under a name with the time in it, and a new history starts.
TEST_F(DataFaults, DamagedDatabaseIsMovedAsideAndANewOneStarted) {
  struct Damage {
    const char* name;
    std::function<void()> make;
  };
  const std::vector<Damage> damages = {
      {"random bytes",
       [&] {
         write_file(database(), garbage());
         write_file(app_dir() / "history.sqlite-wal", "an old log");
       }},
      {"malformed",
       [&] {
         fs::create_directories(app_dir());
         ASSERT_TRUE(testing::run_output({"sqlite3", database().string(),
                                          "CREATE TABLE clips (id INTEGER PRIMARY KEY, text TEXT);"
                                          "INSERT INTO clips VALUES (1, 'old');"}));
         std::string bytes = read_file(database());
         ASSERT_GT(bytes.size(), 200u);
         for (std::size_t i = 100; i < 200; ++i) bytes[i] = '\xff';  // the schema page's header
         write_file(database(), bytes);
       }},
  };
  for (const Damage& damage : damages) {
    SCOPED_TRACE(damage.name);
    fs::remove_all(app_dir());
    damage.make();
    const std::string damaged = read_file(database());
    const bool had_wal = fs::exists(app_dir() / "history.sqlite-wal");
    launch_and_wait();

    std::vector<fs::path> aside;
    for (const auto& entry : fs::directory_iterator(app_dir())) {
      const std::string name = entry.path().filename().string();
      if (name.starts_with("history-damaged-") && name.ends_with(".sqlite")) aside.push_back(entry.path());
    }
    ASSERT_EQ(aside.size(), 1u);
    EXPECT_TRUE(read_file(aside[0]) == damaged) << "the damaged file was changed";
    EXPECT_EQ(fs::exists(aside[0].string() + "-wal"), had_wal);
    const auto said = lines_with(stderr_text(), "moved to " + aside[0].string());
    ASSERT_EQ(said.size(), 1u) << stderr_text();
    EXPECT_NE(said[0].find(database().string()), std::string::npos) << said[0];
    EXPECT_EQ(lines_with(read_file(app_dir() / "tessary.log"), "moved to " + aside[0].string()).size(), 1u);
    EXPECT_EQ(session.sql("SELECT count(*) FROM clips"), "0");
    // The new history takes clips. The watcher's first look only notes what
    // the clipboard holds, so a copy made before it is not one to capture.
    copy("e2e after the damage");
    stop();
  }
}

// Another program holds the database with an exclusive lock: after the
// busy timeout the start ends with a message and a failure code, no crash.
TEST_F(DataFaults, DatabaseLockedByAnotherProgramEndsTheStartWithAMessage) {
  fs::create_directories(app_dir());
  auto holder = session.other_app(
      {"python3", "-c",
       "import sqlite3, sys, time\n"
       "db = sqlite3.connect(sys.argv[1], isolation_level=None)\n"
       "db.execute('PRAGMA journal_mode = WAL')\n"
       "db.execute('PRAGMA locking_mode = EXCLUSIVE')\n"
       "db.execute('BEGIN EXCLUSIVE')\n"
       "db.execute('CREATE TABLE IF NOT EXISTS held (x)')\n"
       "print('held', flush=True)\n"
       "time.sleep(300)\n",
       database().string()});
  ASSERT_TRUE(holder);
  ASSERT_TRUE(holder->read_until("held", 30s)) << "the second process did not take the lock";

  launch();
  const std::optional<int> code = exit_code();
  ASSERT_TRUE(code) << "the program did not end";
  EXPECT_EQ(*code, 1) << stderr_text();
  const auto said = lines_with(stderr_text(), database().string());
  ASSERT_EQ(said.size(), 1u) << stderr_text();
  EXPECT_NE(said[0].find("locked by another program"), std::string::npos) << said[0];
}

// On a machine whose home folders others can enter, nothing of the history
// is theirs to read: an older, wider folder is narrowed, and everything the
// program writes is the user's alone although the umask is 022.
TEST_F(DataFaults, DataFolderAndItsFilesArePrivateWhateverTheUmask) {
  fs::create_directories(app_dir());
  ::chmod(app_dir().c_str(), 0755);
  // The web view's own folders, as an older start left them.
  const fs::path web_data = session.home() / "data" / "tessary";
  const fs::path web_cache = session.home() / "cache" / "tessary";
  fs::create_directories(web_cache);
  ::chmod(web_cache.c_str(), 0755);
  write_file(app_dir() / "tessary.log", "0 from an older start\n");
  ::chmod((app_dir() / "tessary.log").c_str(), 0644);
  launch_and_wait();
  copy("e2e private words");
  auto png = testing::run_output({"convert", "-size", "24x16", "xc:red", "png:-"});
  ASSERT_TRUE(png) << "ImageMagick could not make a PNG";
  own_with_xclip("image/png", *png);
  ASSERT_EQ(await_row("SELECT count(*) FROM clips WHERE kind = 'image'", "1"), "1");

  EXPECT_EQ(mode_of(app_dir()), 0700u);
  std::vector<std::string> seen;
  for (const auto& entry : fs::recursive_directory_iterator(app_dir())) {
    const std::string name = fs::relative(entry.path(), app_dir()).string();
    seen.push_back(name);
    EXPECT_EQ(mode_of(entry.path()) & 077, 0u) << name << " is open to others: " << std::oct << mode_of(entry.path());
  }
  for (const char* expected : {"history.sqlite", "history.sqlite-wal", "history.sqlite-shm", "tessary.log", "images"}) {
    EXPECT_NE(std::find(seen.begin(), seen.end(), expected), seen.end()) << expected << " not there to check";
  }
  EXPECT_TRUE(std::any_of(seen.begin(), seen.end(), [](const std::string& n) { return n.ends_with("-thumb.png"); }))
      << "no image file to check";

  // WebKit writes its files there readable by all: the folders are not.
  for (const fs::path& web : {web_data, web_cache}) {
    EXPECT_TRUE(eventually([&] { return fs::is_directory(web) && !fs::is_empty(web); }, 30s))
        << web << ": the web view keeps nothing there, so this checks nothing";
    EXPECT_EQ(mode_of(web), 0700u) << web;
  }
}

}  // namespace
}  // namespace tessary::e2e
