/*
 * Drives the clipboard watcher one tick at a time against the fixture's fake backend, and checks
 * what each kind of copy turns into in the history, the emitted events and the stored rows. Most
 * tests call watcher() before copying, because whatever is on the clipboard when the watcher is
 * first made is never taken, as the first test shows. set() changes settings between ticks to
 * switch image capture and link previews. Hooks on the fake clipboard, sleeper and windows inject
 * copies at chosen moments. The last test checks is_link_text directly against fixed cases.
 */
#include "capture/clipboard_watcher.h"

#include "capture/new_clip_dispatch.h"
#include "formats/drop_files.h"
#include "imaging/png_encode.h"
#include "watcher_fixture.h"

namespace tessary::testing_support {
namespace {

std::vector<std::uint8_t> png_bytes(std::uint32_t w, std::uint32_t h) {
  // The buffer size is computed in std::size_t; a 3 by 2 image, for example, needs 24 bytes.
  RgbaImage image{w, h, std::vector<std::uint8_t>(std::size_t{w} * h * 4, 0x7f)};
  return *encode_png(image);
}

TEST_F(WatcherTest, WhatIsOnTheClipboardAtStartIsNeverTaken) {
  copy_text(u"before start");
  // Two ticks show that neither the first look nor a later one takes the content that was there at
  // start.
  watcher().tick();
  watcher().tick();
  EXPECT_TRUE(history().empty());
  EXPECT_TRUE(emitter_.events.empty());
}

TEST_F(WatcherTest, ACopiedTextBecomesAClipWithItsSourceAndMask) {
  watcher();
  copy_text(u"password = hunter2hunter2");
  watcher().tick();
  const auto clips = history();
  ASSERT_EQ(clips.size(), 1u);
  EXPECT_EQ(clips[0].kind, ClipKind::text);
  EXPECT_EQ(clips[0].text, "password = hunter2hunter2");
  // The text holds a password assignment, and the clip is expected to carry a masked form of it.
  EXPECT_TRUE(clips[0].masked.has_value());
  EXPECT_EQ(clips[0].source_bundle, "gedit");
  EXPECT_EQ(watcher().last_seen_sequence(), backend_.clipboard.sequence_number());
  ASSERT_EQ(emitter_.events.size(), 1u);
  EXPECT_EQ(emitter_.events[0].first, "clipboard-updated");
  EXPECT_EQ(count_rows(), 1);
}

TEST_F(WatcherTest, OurOwnWriteIsSkippedAndTheNextCopyIsTaken) {
  watcher();
  copy_text(u"pasted by us");
  // Marking the current sequence number as our own write makes the next tick skip this change
  // while still recording it as seen.
  state_->own_write.set(backend_.clipboard.sequence_number());
  watcher().tick();
  EXPECT_TRUE(history().empty());
  EXPECT_EQ(watcher().last_seen_sequence(), backend_.clipboard.sequence_number());
  copy_text(u"copied elsewhere");
  watcher().tick();
  ASSERT_EQ(history().size(), 1u);
  EXPECT_EQ(history()[0].text, "copied elsewhere");
}

TEST_F(WatcherTest, RepeatedTextMovesToTheFrontWithoutANewId) {
  watcher();
  // The third copy repeats the first one and moves it to the front with id 0 kept. The fourth
  // differs by a leading space, so it becomes a new clip. next_id reaches 3 for the three distinct
  // texts, yet each of the four copies emits an event.
  for (const char16_t* text : {u"one", u"two", u"one", u" one"}) {
    copy_text(text);
    watcher().tick();
  }
  const auto clips = history();
  ASSERT_EQ(clips.size(), 3u);
  EXPECT_EQ(clips[0].text, " one");  // surrounding white space makes it another text
  EXPECT_EQ(clips[1].text, "one");
  EXPECT_EQ(clips[1].id, 0u);
  EXPECT_EQ(clips[2].text, "two");
  EXPECT_EQ(state_->store->next_id.load(), 3u);
  EXPECT_EQ(emitter_.events.size(), 4u);
}

TEST_F(WatcherTest, FilesWinOverTextAndNameTheEntry) {
  watcher();
  std::vector<std::uint8_t> text;
  append_utf16le(text, u"ignored\0");
  backend_.clipboard.copy_from_other_app(
      {{platform::kFormatUnicodeText, text},
       {platform::kFormatFileDrop, drop_files_block({"/home/u/a.txt", "/home/u/dir/", "/"})}});
  watcher().tick();
  const auto clips = history();
  ASSERT_EQ(clips.size(), 1u);
  EXPECT_EQ(clips[0].kind, ClipKind::file);
  // Each entry is the last name of its path: the trailing slash is ignored for the folder, and the
  // root stays as /.
  EXPECT_EQ(clips[0].text, "a.txt\ndir\n/");
  EXPECT_EQ(clips[0].file_paths, (std::vector<std::string>{"/home/u/a.txt", "/home/u/dir/", "/"}));
  EXPECT_FALSE(clips[0].masked.has_value());
}

TEST_F(WatcherTest, BlankTextFallsBackToTheImageOnlyWhenImagesAreCaptured) {
  watcher();
  std::vector<std::uint8_t> blank;
  // The text holds only white space, including a wide space and a newline. Two zero bytes end the
  // UTF-16 text, so the whole copy counts as blank.
  append_utf16le(blank, u" \t\u3000\n");
  blank.insert(blank.end(), {0, 0});
  const auto png = png_bytes(3, 2);

  backend_.clipboard.copy_from_other_app({{platform::kFormatUnicodeText, blank}});
  watcher().tick();
  // A blank text with no other format is dropped but still marked as seen.
  EXPECT_TRUE(history().empty());
  EXPECT_EQ(watcher().last_seen_sequence(), backend_.clipboard.sequence_number());

  set([](Settings& s) { s.capture_images = false; });
  // With image capture off, the PNG is not used as a fallback either, so nothing is stored.
  backend_.clipboard.copy_from_other_app({{platform::kFormatUnicodeText, blank}, {std::string("PNG"), png}});
  watcher().tick();
  EXPECT_TRUE(history().empty());

  set([](Settings& s) { s.capture_images = true; });
  backend_.clipboard.copy_from_other_app({{platform::kFormatUnicodeText, blank}, {std::string("PNG"), png}});
  watcher().tick();
  const auto clips = history();
  ASSERT_EQ(clips.size(), 1u);
  EXPECT_EQ(clips[0].kind, ClipKind::image);
  EXPECT_EQ(clips[0].width, 3u);
  ASSERT_EQ(recognitions_.size(), 1u);
  // The image is written as images/<id>.png, and that same path is handed to recognition.
  EXPECT_EQ(recognitions_[0].first, dir_ / "images" / (std::to_string(clips[0].id) + ".png"));
}

TEST_F(WatcherTest, ExcludedChangesAreMarkedSeenAndNeverStored) {
  watcher();
  std::vector<std::uint8_t> text;
  append_utf16le(text, u"secret\0");
  backend_.clipboard.copy_from_other_app(
      {{platform::kFormatUnicodeText, text},
       {std::string("ExcludeClipboardContentFromMonitorProcessing"), {0}}});
  ::testing::internal::CaptureStderr();
  // Stderr is captured across both ticks, so a second log line for the same copy would show up.
  watcher().tick();
  watcher().tick();
  const std::string log = ::testing::internal::GetCapturedStderr();
  EXPECT_TRUE(history().empty());
  EXPECT_EQ(watcher().last_seen_sequence(), backend_.clipboard.sequence_number());
  // Said once per copy, without what it held.
  const std::string said = "a password manager's copy was not taken";
  const std::size_t first = log.find(said);
  EXPECT_NE(first, std::string::npos) << log;
  EXPECT_EQ(log.find(said, first + 1), std::string::npos) << log;
  EXPECT_EQ(log.find("secret"), std::string::npos) << log;
}

// A quit asks the watcher to stop while it sleeps: it ends without taking
// what was copied meanwhile, so that the database can close behind it.
TEST_F(WatcherTest, TheWatcherEndsWhenAskedWithoutAnotherRound) {
  std::stop_source stop;
  int sleeps = 0;
  // The fake sleeper calls this on each pause. The first pause copies a text that the next round
  // takes. The second pause copies again and then asks to stop, so that second copy must never be
  // read.
  backend_.sleeper.on_sleep([&] {
    if (++sleeps == 1) {
      copy_text(u"copied while it runs");
    } else {
      copy_text(u"copied as the program quits");
      stop.request_stop();
    }
  });
  // The loop runs on this thread until the stop request ends it, so the test needs no thread of
  // its own.
  watch_clipboard(*context_, stop.get_token());
  // There are exactly two pauses: one round follows the first, and none follows the stop.
  EXPECT_EQ(sleeps, 2);
  const auto clips = history();
  ASSERT_EQ(clips.size(), 1u);
  EXPECT_EQ(clips[0].text, "copied while it runs");
}

TEST_F(WatcherTest, AChangeWhileReadingIsReadAgainOnTheNextTick) {
  watcher();
  copy_text(u"first");
  bool once = true;
  // This runs when the watcher closes the clipboard after reading. std::exchange makes only the
  // first close swap in a new copy, and the second tick must take that copy.
  backend_.clipboard.on_close([&] {
    if (!std::exchange(once, false)) return;
    std::vector<std::uint8_t> bytes;
    append_utf16le(bytes, u"second\0");
    backend_.clipboard.copy_from_other_app({{platform::kFormatUnicodeText, bytes}});
  });
  watcher().tick();
  watcher().tick();
  const auto clips = history();
  ASSERT_EQ(clips.size(), 2u);
  EXPECT_EQ(clips[0].text, "second");
  EXPECT_EQ(clips[1].text, "first");
}

TEST_F(WatcherTest, OnlyOtherApplicationsWindowsBecomeTheLastForeground) {
  watcher().tick();
  // The editor window is the foreground from the start, and neither the taskbar nor our own panel
  // may replace it.
  EXPECT_EQ(state_->last_foreground.snapshot(), Focus{kEditor});
  for (platform::WindowHandle ignored : {kTaskbar, kOwnPanel}) {
    backend_.windows.activate(ignored);
    watcher().tick();
    EXPECT_EQ(state_->last_foreground.snapshot(), Focus{kEditor});
  }
}

TEST_F(WatcherTest, LinkTextsStartAPreviewOnlyWhenPreviewsAreOn) {
  watcher();
  copy_text(u"https://example.com/a");
  watcher().tick();
  EXPECT_TRUE(previews_.empty());

  set([](Settings& s) { s.link_previews = true; });
  for (const char16_t* text : {u"https://example.com/b", u"https://example.com/c\n", u"HTTPS://example.com/d",
                               u"http://"}) {
    copy_text(text);
    watcher().tick();
  }
  ASSERT_EQ(previews_.size(), 2u);
  EXPECT_EQ(previews_[0].second, "https://example.com/b");
  EXPECT_EQ(previews_[1].second, "http://");
}

TEST(LinkText, FollowsTheAddressRules) {
  struct Case {
    std::string text;
    bool masked;
    bool link;
  } cases[] = {
      {"https://a.example/x?y=1", false, true},
      {"http://", false, true},
      {"https://a.example/\xc2\xa0x", false, false},       // no-break space
      {"https://a.example/\xe3\x80\x80", false, false},    // ideographic space
      {" https://a.example", false, false},
      {"Https://a.example", false, false},
      {"ftp://a.example", false, false},
      {"https://a.example/\xe2\x80\x8b", false, true},     // zero-width space is not white space
      {"https://a.example/token", true, false},
  };
  for (const auto& c : cases) {
    Clip clip;
    clip.text = c.text;
    // A masked clip is never a link, whatever its text says.
    if (c.masked) clip.masked = "https://a.example/••••";
    EXPECT_EQ(is_link_text(clip), c.link) << c.text;
  }
}

}  // namespace
}  // namespace tessary::testing_support
