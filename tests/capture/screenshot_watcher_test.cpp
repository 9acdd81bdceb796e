/*
 * Tests the screenshot watcher, which looks at a screenshots folder once per tick and turns new
 * image files into image clips, and also tests the name filter it relies on. The fixture builds on
 * WatcherTest: it points the fake folders at a fresh Screenshots directory, turns copy_screenshots
 * on, and drives time through a settable clock. Each file is given an explicit modification time
 * relative to that clock, and each tick is placed in time with at(). The tests cover which files
 * are taken and when, how a taken image also reaches the clipboard as our own write, how failures
 * are handled, and that both watcher threads stop promptly when asked during a pause.
 */
#include "capture/screenshot_watcher.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <future>
#include <stop_token>

#include "capture/clipboard_watcher.h"
#include "capture/screenshot_names.h"
#include "imaging/png_encode.h"
#include "read_watch.h"
#include "watcher_fixture.h"

namespace tessary::testing_support {
namespace {

TEST(ScreenshotNames, OnlyVisibleImageNamesWithAnAcceptedExtension) {
  // Only visible names whose last extension is png, jpg, jpeg or webp, in any case, are accepted.
  // A bare extension and a name that begins with a dot are refused.
  const std::pair<const char*, bool> cases[] = {
      {"shot.png", true},   {"SHOT.PNG", true},   {"a.b.Jpeg", true}, {"x.jpg", true},
      {"x.webp", true},     {".png", false},      {".hidden.png", false}, {"anim.gif", false},
      {"pic.bmp", false},   {"png", false},       {"shot.png.tmp", false}, {"shot.", false},
      {"shot.pngx", false}, {"", false},
  };
  for (const auto& [name, taken] : cases) EXPECT_EQ(is_screenshot_name(name), taken) << name;
}

class ScreenshotWatcherTest : public WatcherTest {
 protected:
  void SetUp() override {
    WatcherTest::SetUp();
    shots_ = dir_ / "Screenshots";
    fs::create_directories(shots_);
    backend_.folders.set_screenshots(shots_);
    set([](Settings& s) { s.copy_screenshots = true; });
  }

  ScreenshotWatcher& shots() {
    // The watcher is built lazily, so a test can write files or move the clock before the first
    // look. Files that already exist at that moment count as being from before the start.
    if (!shots_watcher_) shots_watcher_ = std::make_unique<ScreenshotWatcher>(*context_);
    return *shots_watcher_;
  }

  // Milliseconds since the Unix epoch on the fixture's clock, which is the same unit write_file
  // uses for modification times.
  std::int64_t now() const { return clock_.unix_millis(); }
  void at(std::int64_t millis) { clock_.set(millis); }

  // A PNG whose pixels differ by `shade`, last written at `mtime`.
  fs::path write_png(const fs::path& relative, std::uint8_t shade, std::int64_t mtime) {
    RgbaImage image{4, 3, std::vector<std::uint8_t>(4 * 3 * 4, shade)};
    const auto png = encode_png(image);
    EXPECT_TRUE(png.ok());
    return write_file(relative, std::string(png->begin(), png->end()), mtime);
  }
  fs::path write_file(const fs::path& relative, const std::string& bytes, std::int64_t mtime) {
    const fs::path path = shots_ / relative;
    fs::create_directories(path.parent_path());
    // Truncating makes a rewrite replace the old content completely.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
    // The same time is used for access and modification. For example, 1500 ms becomes 1 s and
    // 500,000,000 ns.
    const struct timespec times[2] = {{mtime / 1000, (mtime % 1000) * 1'000'000},
                                      {mtime / 1000, (mtime % 1000) * 1'000'000}};
    EXPECT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
    return path;
  }

  std::vector<std::string> texts() {
    std::vector<std::string> out;
    for (const Clip& c : history()) out.push_back(c.text);
    // The list is sorted, because the order in which files are found in a folder is not fixed.
    std::sort(out.begin(), out.end());
    return out;
  }

  fs::path shots_;
  std::unique_ptr<ScreenshotWatcher> shots_watcher_;
};

TEST_F(ScreenshotWatcherTest, FilesFromBeforeTheStartOrFromWhileOffAreNeverTaken) {
  const std::int64_t start = now();
  // This file is older than the watcher, so it is never taken, even though it has settled by the
  // first tick.
  write_png("before.png", 1, start - 1000);
  shots();
  at(start + 1000);
  shots().tick();
  EXPECT_TRUE(history().empty());

  set([](Settings& s) { s.copy_screenshots = false; });
  // This file is written while capture is off, and turning capture back on does not pick it up
  // later.
  write_png("while-off.png", 2, start + 1500);
  at(start + 2000);
  shots().tick();
  set([](Settings& s) { s.copy_screenshots = true; });
  at(start + 3000);
  shots().tick();
  EXPECT_TRUE(history().empty());

  // This is the first file written while capture is on. Its clip uses the file name as text and
  // the full path as its file path, and has Screenshot as its source app with no bundle.
  write_png("after.png", 3, start + 3500);
  at(start + 4000);
  shots().tick();
  const auto clips = history();
  ASSERT_EQ(clips.size(), 1u);
  EXPECT_EQ(clips[0].kind, ClipKind::image);
  EXPECT_EQ(clips[0].text, "after.png");
  EXPECT_EQ(clips[0].source_app, "Screenshot");
  EXPECT_EQ(clips[0].source_bundle, std::nullopt);
  EXPECT_EQ(clips[0].file_paths, std::vector<std::string>{(shots_ / "after.png").string()});
}

TEST_F(ScreenshotWatcherTest, AGrowingFileIsTakenOnceStillForTheSettleAge) {
  const std::int64_t start = now();
  shots();
  // Half written: a taken file would be undecodable and never looked at again.
  write_file("grow.png", "\x89PNG\r\n\x1a\n", start + 100);
  at(start + 300);
  shots().tick();
  EXPECT_TRUE(history().empty());

  // Rewritten at 500. At 899 it is 399 ms old and still waits; at 900 it has been still for 400 ms
  // and is taken.
  write_png("grow.png", 9, start + 500);
  at(start + 899);
  shots().tick();
  EXPECT_TRUE(history().empty());
  at(start + 900);
  shots().tick();
  ASSERT_EQ(history().size(), 1u);
  // A much later tick does not take the same file again, and only one event was ever emitted.
  at(start + 5000);
  shots().tick();
  EXPECT_EQ(history().size(), 1u);
  EXPECT_EQ(emitter_.events.size(), 1u);
}

TEST_F(ScreenshotWatcherTest, OnlyVisibleImageFilesOfTheFolderItselfAreTaken) {
  const std::int64_t start = now();
  shots();
  // PNG data under every name, so only the name decides.
  std::uint8_t shade = 10;
  for (const char* name : {".hidden.png", ".png", "anim.gif", "pic.bmp", "notes", "sub/inner.png", "SHOUT.PNG",
                           "photo.JpEg", "x.webp"}) {
    write_png(name, shade++, start + 100);
  }
  // A directory whose name looks like an image is passed over as well.
  fs::create_directories(shots_ / "folder.png");
  at(start + 1000);
  shots().tick();
  // Only the three visible names with an accepted extension that sit directly in the folder are
  // taken; sub/inner.png is in a subfolder.
  EXPECT_EQ(texts(), (std::vector<std::string>{"SHOUT.PNG", "photo.JpEg", "x.webp"}));
}

TEST_F(ScreenshotWatcherTest, ATakenPathIsNeverLookedAtAgainNorAnUndecodableOne) {
  const std::int64_t start = now();
  shots();
  // bad.png is written but cannot be decoded, so only shot.png is taken at this point.
  write_file("bad.png", "not an image", start + 100);
  write_png("shot.png", 20, start + 100);
  at(start + 1000);
  shots().tick();
  ASSERT_EQ(texts(), std::vector<std::string>{"shot.png"});

  // Both rewritten with new, decodable images.
  write_png("bad.png", 21, start + 1500);
  fs::remove(shots_ / "shot.png");
  write_png("shot.png", 22, start + 1500);
  at(start + 3000);
  shots().tick();
  EXPECT_EQ(texts(), std::vector<std::string>{"shot.png"});
}

// Under an image's name: a pipe (an open that waits for a writer), a link to
// a device that never ends, and a file past what an image may be. None holds
// the watcher or is read; only the oversized file is worth a log line.
TEST_F(ScreenshotWatcherTest, WhatIsNoImageFileToReadDoesNotHoldTheWatcherNorIsRead) {
  const std::int64_t start = now();
  shots();
  ASSERT_EQ(::mkfifo((shots_ / "pipe.png").c_str(), 0600), 0);
  fs::create_symlink("/dev/zero", shots_ / "zero.png");
  const fs::path huge = write_png("huge.png", 71, start + 100);
  // The file grows to 1 GiB, past the 128 MiB limit, without any data being written.
  fs::resize_file(huge, std::uintmax_t(1) << 30);  // sparse past the PNG
  const struct timespec times[2] = {{(start + 100) / 1000, 0}, {(start + 100) / 1000, 0}};
  for (const char* name : {"pipe.png", "huge.png", "zero.png"}) {
    // AT_SYMLINK_NOFOLLOW sets the time on the link itself and leaves /dev/zero alone.
    ASSERT_EQ(::utimensat(AT_FDCWD, (shots_ / name).c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << name;
  }
  write_png("shot.png", 70, start + 100);
  // The watch reports whether huge.png is read at all, so the size check has to decide before any
  // read happens.
  testing_support::ReadWatch watch(huge);
  ASSERT_TRUE(watch.watching());
  at(start + 1000);
  ::testing::internal::CaptureStderr();
  shots().tick();  // a blocking open or an endless read would hang here
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(texts(), std::vector<std::string>{"shot.png"});
  EXPECT_FALSE(watch.was_read());
  // The oversized file is logged with its full path, while the pipe and the link are passed over
  // without a word.
  EXPECT_NE(err.find("the screenshot " + huge.string() + " is larger than 128 MiB and is not taken"),
            std::string::npos)
      << err;
  EXPECT_EQ(err.find("pipe.png"), std::string::npos) << err;
  EXPECT_EQ(err.find("zero.png"), std::string::npos) << err;
}

TEST_F(ScreenshotWatcherTest, TheScreenshotPutOnTheClipboardIsNotCapturedAgain) {
  const std::int64_t start = now();
  watcher();
  shots();
  write_png("shot.png", 30, start + 100);
  at(start + 1000);
  shots().tick();
  ASSERT_EQ(history().size(), 1u);
  EXPECT_TRUE(backend_.clipboard.contents(std::string("PNG")).has_value());
  // Taking the screenshot writes the PNG to the clipboard and records that write's sequence number
  // as own_write.
  EXPECT_EQ(state_->own_write.snapshot(), backend_.clipboard.sequence_number());
  ASSERT_EQ(recognitions_.size(), 1u);
  // Recognition is given the new clip's id.
  EXPECT_EQ(recognitions_[0].second, history()[0].id);

  // The clipboard watcher then sees our own write, takes nothing, and still records the sequence
  // as seen.
  watcher().tick();
  EXPECT_EQ(history().size(), 1u);
  EXPECT_EQ(emitter_.events.size(), 1u);
  EXPECT_EQ(watcher().last_seen_sequence(), backend_.clipboard.sequence_number());
}

TEST_F(ScreenshotWatcherTest, EqualPixelsMoveTheClipToTheFrontAndStillReachTheClipboard) {
  const std::int64_t start = now();
  shots();
  write_png("first.png", 40, start + 100);
  at(start + 1000);
  shots().tick();
  const std::uint64_t after_first = backend_.clipboard.sequence_number();

  // The same shade gives equal pixels, so the existing clip moves to the front under its old name.
  // The clipboard is still written and a second event is sent, but nothing new goes to
  // recognition.
  write_png("again.png", 40, start + 1100);
  at(start + 2000);
  shots().tick();
  ASSERT_EQ(history().size(), 1u);
  EXPECT_EQ(history()[0].text, "first.png");
  EXPECT_NE(backend_.clipboard.sequence_number(), after_first);
  EXPECT_EQ(state_->own_write.snapshot(), backend_.clipboard.sequence_number());
  EXPECT_EQ(recognitions_.size(), 1u);  // nothing new to recognise
  EXPECT_EQ(emitter_.events.size(), 2u);
}

TEST_F(ScreenshotWatcherTest, AHeldClipboardStillStoresTheClipAndSetsTheMarker) {
  const std::int64_t start = now();
  shots();
  // While the clipboard is held, no write happens: the sequence number stays at before, and
  // own_write is set to that unchanged value.
  backend_.clipboard.set_open_blocked(true);
  const std::uint64_t before = backend_.clipboard.sequence_number();
  write_png("shot.png", 50, start + 100);
  at(start + 1000);
  shots().tick();
  EXPECT_EQ(history().size(), 1u);
  EXPECT_EQ(backend_.clipboard.sequence_number(), before);
  EXPECT_EQ(state_->own_write.snapshot(), before);
  EXPECT_EQ(emitter_.events.size(), 1u);
}

TEST_F(ScreenshotWatcherTest, AStoreFailureIsReportedAndNothingElseHappens) {
  const std::int64_t start = now();
  shots();
  // The images folder is a file now, so no PNG can be written.
  fs::remove_all(dir_ / "images");
  // A file where the images folder should be makes storing the PNG fail.
  std::ofstream(dir_ / "images") << "in the way";
  const std::uint64_t before = backend_.clipboard.sequence_number();
  write_png("shot.png", 60, start + 100);
  at(start + 1000);
  ::testing::internal::CaptureStderr();
  shots().tick();
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("tessary: failed to store screenshot: "), std::string::npos) << err;
  EXPECT_TRUE(history().empty());
  // After that failure the clipboard is untouched, own_write stays empty and no event is emitted.
  EXPECT_EQ(backend_.clipboard.sequence_number(), before);
  EXPECT_EQ(state_->own_write.snapshot(), std::nullopt);
  EXPECT_TRUE(emitter_.events.empty());

  // The path stays seen.
  fs::remove(dir_ / "images");
  fs::create_directories(dir_ / "images");
  at(start + 3000);
  shots().tick();
  EXPECT_TRUE(history().empty());
}

// Every pause an hour long on the real clock, and said when it begins.
class HourLongPauses final : public platform::Sleeper {
 public:
  // The requested length is ignored and each pause lasts an hour, so a watcher that waits out its
  // pause instead of reacting to the stop runs past the 30-second bound given to stop.
  void sleep(std::chrono::milliseconds) override {
    pausing();
    real_.sleep(std::chrono::hours(1));
  }
  bool sleep_unless_stopped(std::chrono::milliseconds, const std::stop_token& stop) override {
    pausing();
    // The stop token is passed on, so a stop request ends the hour early.
    return real_.sleep_unless_stopped(std::chrono::hours(1), stop);
  }
  std::chrono::steady_clock::time_point now() override { return real_.now(); }
  std::future<void> first_pause() { return paused_.get_future(); }

 private:
  void pausing() {
    // exchange lets only the first pause fulfil the promise, since a second set_value on it would
    // throw.
    if (!said_.exchange(true)) paused_.set_value();
  }
  platform::SystemSleeper real_;
  std::promise<void> paused_;
  std::atomic<bool> said_{false};
};

// A quit waits for the watchers before it closes the database; one that
// comes while they pause between looks does not wait for the pause's end.
TEST_F(ScreenshotWatcherTest, BothWatchersEndAtOnceWhenAskedDuringTheirPause) {
  // Both starters share one signature, so one loop runs both watchers.
  const std::pair<const char*, StoppableThread (*)(CaptureContext&)> watchers[] = {
      {"clipboard", start_clipboard_watcher},
      {"screenshots", start_screenshot_watcher},
  };
  for (const auto& [name, start] : watchers) {
    SCOPED_TRACE(name);
    HourLongPauses pauses;
    // The sleeper is swapped before the thread starts, so the thread pauses inside HourLongPauses.
    // pauses lives only for this iteration, so the thread is stopped before the loop moves on.
    context_->platform.sleeper = &pauses;
    auto paused = pauses.first_pause();
    StoppableThread thread = start(*context_);
    // Waiting for the first pause makes sure the stop arrives while the watcher is sleeping, not
    // before it has started.
    ASSERT_EQ(paused.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    // The bound only keeps a failing run from waiting the hour.
    EXPECT_TRUE(thread.stop(std::chrono::seconds(30))) << "the watcher slept on after the stop request";
  }
}

}  // namespace
}  // namespace tessary::testing_support
