// The update check loop and `restart_app` against a loopback HTTPS server.

#include <gtest/gtest.h>
#include <pthread.h>
#include <unistd.h>

#include <fcntl.h>

#include <condition_variable>
#include <mutex>
#include <thread>

#include "https_fixture.h"
#include "state/log.h"
#include "app/update/restart_app.h"
#include "app/update/update_check.h"

namespace tessary {
namespace {

using namespace tessary::updater::testing;
using std::chrono::seconds;

// One recorded emit: the event name, its JSON payload and the name of the thread that called emit.
struct Emitted {
  std::string event, payload, thread;
};

// Records each emit under a mutex so a test can read the events while another thread emits;
// wait_for_one lets a test block until the first event arrives.
class RecordingEmitter : public Emitter {
 public:
  void emit(std::string_view event, std::string payload_json) override {
    // The thread name is read before the lock is taken; the zero-filled buffer leaves an empty
    // name if the call writes nothing.
    char name[16] = {};
    pthread_getname_np(pthread_self(), name, sizeof name);
    std::lock_guard<std::mutex> g(mutex_);
    events_.push_back({std::string(event), std::move(payload_json), name});
    cv_.notify_all();
  }
  std::vector<Emitted> events() {
    std::lock_guard<std::mutex> g(mutex_);
    return events_;
  }
  bool wait_for_one() {
    std::unique_lock<std::mutex> l(mutex_);
    // Returns false if no event arrives within 30 seconds; the predicate also covers an event
    // pushed before the wait began and spurious wakeups.
    return cv_.wait_for(l, std::chrono::seconds(30), [&] { return !events_.empty(); });
  }

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  std::vector<Emitted> events_;
};

// Standard error redirected to a file for the life of the object.
class StderrCapture {
 public:
  explicit StderrCapture(const fs::path& file) : file_(file) {
    // Flushing first keeps output buffered before the redirect out of the capture file; the dup
    // keeps the real standard error so restore can put it back.
    std::fflush(stderr);
    saved_ = dup(2);
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // Descriptor 2 now refers to the file, so the descriptor from open is no longer needed.
    dup2(fd, 2);
    close(fd);
  }
  ~StderrCapture() { restore(); }
  std::string text() {
    // Restoring first flushes pending output into the file and sends later writes to the real
    // standard error; the destructor's second restore then does nothing.
    restore();
    return read_text(file_);
  }

 private:
  void restore() {
    // A saved_ of -1 marks standard error as already restored.
    if (saved_ < 0) return;
    std::fflush(stderr);
    dup2(saved_, 2);
    close(saved_);
    saved_ = -1;
  }
  fs::path file_;
  int saved_ = -1;
};

// The log file is process-wide: set once, then each test looks at what it added.
fs::path log_file() {
  // The static is initialised once, on the first call, so set_log_path runs once and every test
  // appends to the same file in a fresh temporary directory; mkdtemp fills in the XXXXXX in place
  // inside dir's buffer.
  static const fs::path path = [] {
    std::string dir = (fs::temp_directory_path() / "updater-log-XXXXXX").string();
    if (mkdtemp(dir.data()) == nullptr) std::abort();
    const fs::path file = fs::path(dir) / "tessary.log";
    set_log_path(file);
    return file;
  }();
  return path;
}

// The messages of the log lines, without their time stamps.
std::vector<std::string> log_messages(std::size_t skip_bytes) {
  // skip_bytes drops what earlier tests wrote; each message is the text after the first space, so
  // "T1 restart requested" yields "restart requested", and a line with no space is kept whole.
  const std::string text = read_text(log_file()).substr(skip_bytes);
  std::vector<std::string> out;
  std::size_t start = 0;
  while (start < text.size()) {
    const auto nl = text.find('\n', start);
    // For a last line with no newline nl is npos, so substr takes the rest; a trailing newline
    // adds no empty entry because start then reaches the end.
    const std::string line = text.substr(start, nl - start);
    const auto blank = line.find(' ');
    out.push_back(blank == std::string::npos ? line : line.substr(blank + 1));
    start = nl == std::string::npos ? text.size() : nl + 1;
  }
  return out;
}

// Splits at newlines without stripping anything: "a\nb\n" gives {"a", "b"}.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> out;
  std::size_t start = 0;
  while (start < text.size()) {
    const auto nl = text.find('\n', start);
    out.push_back(text.substr(start, nl - start));
    start = nl == std::string::npos ? text.size() : nl + 1;
  }
  return out;
}

// Notes the log file's size in SetUp so new_log shows only what the current test added, and wires
// UpdateServices to fakes that count restarts, exits and pauses.
class UpdateFlow : public HttpsFixture {
 protected:
  void SetUp() override {
    HttpsFixture::SetUp();
    log_offset_ = read_text(log_file()).size();
  }

  // The loop runs `checks` checks, pausing after each, and then ends.
  UpdateServices services(updater::UpdaterConfig c, std::size_t checks = 1) {
    // Exit and restart become counters so neither ends the test process; the fixed executable path
    // is what the installer test expects to receive as its argument.
    c.exit_process = [this] { ++exits_; };
    c.executable = "/opt/tessary/tessary";
    UpdateServices s;
    // The config is copied into the factory, so each call creates its Updater from the same
    // settings.
    s.updater = [c] { return updater::Updater::create(c); };
    s.pending = pending_;
    s.emitter = emitter_;
    // Each pause is recorded and the return value says whether to go on: with checks = 3 the first
    // two pauses return true and the third returns false, giving three checks and three pauses.
    s.sleep = [this, checks](seconds pause) {
      pauses_.push_back(pause);
      return pauses_.size() < checks;
    };
    s.restart = [this] { ++restarts_; };
    return s;
  }
  std::size_t manifest_requests() const {
    std::size_t n = 0;
    // Each seen() entry begins with the request path and a tab; the bool adds 0 or 1.
    for (const auto& r : seen()) n += r.starts_with("/updates/latest.json\t");
    return n;
  }
  std::vector<std::string> new_log() const { return log_messages(log_offset_); }

  std::shared_ptr<PendingUpdate> pending_ = std::make_shared<PendingUpdate>();
  std::shared_ptr<RecordingEmitter> emitter_ = std::make_shared<RecordingEmitter>();
  std::vector<seconds> pauses_;
  int restarts_ = 0;
  int exits_ = 0;
  std::size_t log_offset_ = 0;
};


// Three checks find nothing newer, each followed by a 14,400-second pause, and nothing is emitted,
// kept, printed or logged.
TEST_F(UpdateFlow, WithoutANewerReleaseChecksSilentlyEveryInterval) {
  publish("1.0.30", random_bytes(500));
  StderrCapture err(dir_->path() / "stderr");
  update_check_loop(services(config(), 3));
  EXPECT_EQ(manifest_requests(), 3u);
  EXPECT_EQ(pauses_, std::vector<seconds>(3, seconds(14'400)));
  EXPECT_TRUE(emitter_->events().empty());
  EXPECT_FALSE(pending_->slot.snapshot().has_value());
  EXPECT_EQ(err.text(), "");
  EXPECT_TRUE(new_log().empty());
}

TEST_F(UpdateFlow, ANewerReleaseIsKeptAnnouncedAndEndsTheChecks) {
  const auto package = random_bytes(200'000);
  publish("1.0.31", package);
  StderrCapture err(dir_->path() / "stderr");
  update_check_loop(services(config(), 3));
  // Finding a newer release ends the loop before any pause.
  EXPECT_TRUE(pauses_.empty()) << "no further check";
  const auto events = emitter_->events();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].event, "update-ready");
  // The payload is the version as a JSON string.
  EXPECT_EQ(events[0].payload, "\"1.0.31\"");
  const auto kept = pending_->slot.snapshot();
  ASSERT_TRUE(kept.has_value());
  EXPECT_EQ(kept->first.version, "1.0.31");
  EXPECT_EQ(kept->second, package);
  EXPECT_EQ(seen().size(), 2u) << "one manifest, one download";
  EXPECT_EQ(err.text(), "");
}

// Each case makes the check fail differently; each must print exactly one non-empty "update check
// failed" line, still schedule the next check, and leave no event, kept update or log line.
TEST_F(UpdateFlow, AFailedCheckWritesOneLineToStandardErrorOnly) {
  struct Case {
    const char* what;
    std::function<updater::UpdaterConfig()> prepare;
  };
  const Case cases[] = {
      {"signed by another key",
       [&] {
         publish("1.0.31", random_bytes(1000), "installer.sh", stranger_.get());
         return config();
       }},
      {"download answered 404",
       [&] {
         publish("1.0.31", random_bytes(1000), "gone.sh");
         fs::remove(dir_->path() / "www" / "files" / "gone.sh");
         return config();
       }},
      {"endpoint unreachable",
       [&] {
         // The only endpoint uses closed_port(), so the request cannot get an answer.
         return config({"https://127.0.0.1:" + std::to_string(closed_port()) + "/updates/latest.json"});
       }},
      {"updater unavailable",
       [&] {
         publish("1.0.31", random_bytes(1000));
         auto c = config();
         // A key that cannot be parsed makes Updater creation fail.
         c.pubkey = "not a key";
         return c;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // pauses_ collects across cases, so it is cleared; the new capture truncates the standard
    // error file.
    pauses_.clear();
    StderrCapture err(dir_->path() / "stderr");
    update_check_loop(services(c.prepare(), 1));
    const auto lines = lines_of(err.text());
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(lines[0].starts_with("tessary: update check failed: ")) << lines[0];
    EXPECT_GT(lines[0].size(), std::string("tessary: update check failed: ").size());
    EXPECT_EQ(pauses_, std::vector<seconds>{seconds(14'400)}) << "next check scheduled";
    EXPECT_TRUE(emitter_->events().empty());
    EXPECT_FALSE(pending_->slot.snapshot().has_value());
  }
  EXPECT_TRUE(new_log().empty()) << "nothing in the log file";
}

TEST_F(UpdateFlow, TheCheckRunsOnItsOwnNamedThread) {
  publish("1.0.31", random_bytes(1000));
  UpdateServices s = services(config());
  // Left null because the newer release ends the loop before any pause.
  s.sleep = nullptr;  // never reached: the release is newer
  // The event is awaited on the emitter, then checked to come from the thread named
  // "update-check".
  ASSERT_TRUE(start_update_check_thread(std::move(s)).ok());
  ASSERT_TRUE(emitter_->wait_for_one());
  const auto events = emitter_->events();
  EXPECT_EQ(events[0].event, "update-ready");
  EXPECT_EQ(events[0].thread, "update-check");
}

// With nothing kept, restart_app restarts once, never exits and logs only "restart requested".
TEST_F(UpdateFlow, RestartWithoutAKeptUpdateRestartsTheProgram) {
  restart_app(services(config()));
  EXPECT_EQ(restarts_, 1);
  EXPECT_EQ(exits_, 0);
  EXPECT_EQ(new_log(), std::vector<std::string>{"restart requested"});
}

TEST_F(UpdateFlow, RestartInstallsAKeptUpdate) {
  const fs::path report = dir_->path() / "installed";
  fs::remove(report);
  // The package is a shell script that writes its first argument to a temporary file and renames
  // it, so the report file appears only once it is complete.
  const std::string script = "#!/bin/sh\necho \"$1\" > '" + report.string() + ".tmp'\nmv '" +
                             report.string() + ".tmp' '" + report.string() + "'\n";
  publish("1.0.31", std::vector<std::uint8_t>(script.begin(), script.end()));
  const UpdateServices s = services(config());
  // Checking and downloading keeps the package in pending_ for restart_app to install.
  auto version = check_and_download_update(s);
  ASSERT_TRUE(version.ok()) << version.error();
  ASSERT_EQ(*version, std::optional<std::string>("1.0.31"));

  restart_app(s);
  // Installing takes the update out of the slot and calls exit_process instead of restart.
  EXPECT_EQ(exits_, 1) << "the process ends once the installer runs";
  EXPECT_EQ(restarts_, 0);
  EXPECT_FALSE(pending_->slot.snapshot().has_value());
  EXPECT_EQ(new_log(), std::vector<std::string>{"restart requested"});
  // The installer may finish after restart_app returns, so the report is polled for up to 500 × 10
  // ms = 5 s; it should hold the executable path set in services.
  for (int i = 0; i < 500 && !fs::exists(report); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(read_text(report), "/opt/tessary/tessary\n");
}

// Each case spoils the kept update after download; restart_app must log the reason, empty the slot
// and neither restart nor exit, so a second restart_app finds nothing and restarts.
TEST_F(UpdateFlow, AFailedInstallIsLoggedAndTheNextRestartRestarts) {
  struct Case {
    const char* what;
    std::function<void(UpdatePackage&)> spoil;
    const char* reason;
  };
  const Case cases[] = {
      {"unsupported installer kind", [](UpdatePackage& p) { p.first.installer = "msi"; },
       "installer kind \"msi\" is not supported"},
      {"package changed after the check", [](UpdatePackage& p) { p.second[10] ^= 1; },
       "the signature does not match the package"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    restarts_ = 0;
    // Each case runs its own check and restart, so the log offset and restart count are reset.
    log_offset_ = read_text(log_file()).size();
    publish("1.0.31", random_bytes(2000));
    const UpdateServices s = services(config());
    ASSERT_TRUE(check_and_download_update(s).ok());
    {
      // The lock lives in its own block so it is released before restart_app reads the slot;
      // flipping one bit of byte 10 keeps the length but breaks the signature.
      auto slot = pending_->slot.lock();
      c.spoil(**slot);
    }

    restart_app(s);
    EXPECT_EQ(restarts_, 0);
    EXPECT_EQ(exits_, 0);
    EXPECT_FALSE(pending_->slot.snapshot().has_value());
    EXPECT_EQ(new_log(), (std::vector<std::string>{"restart requested",
                                                   std::string("update install failed: ") + c.reason}));
    restart_app(s);
    EXPECT_EQ(restarts_, 1) << "nothing kept any more: a plain restart";
  }
}

}  // namespace
}  // namespace tessary
