/*
 * Tests the recognition of text in image clips against a real store and engine. The fixture draws
 * PNG images of known words with ImageMagick into the history's image folder, calls recognize_text
 * or recognition_starter, and then checks what was stored in memory, in the database, in the
 * emitted events and in the shared log file. Failures are counted as new log lines against a count
 * taken just before each call, because the log path is set once for the whole process. Other cases
 * cover the engine pool's size limit, the decode gate, and engines being handed back to the pool.
 */
#include "recognition/recognize_text.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <optional>
#include <sstream>
#include <thread>

#include "../history/store_fixture.h"
#include "history/images/image_clips.h"
#include "imaging/decode.h"
#include "state/decode_gate.h"
#include "state/log.h"
#include "text_image.h"

namespace tessary::testing_support {
namespace {

// Letters and digits only, lower-cased: the engine may differ in case or
// stray punctuation, never in the words themselves.
std::string normalised(std::string_view line) {
  std::string out;
  for (char c : line) {
    if (std::isalnum(static_cast<unsigned char>(c))) out.push_back(static_cast<char>(std::tolower(c)));
  }
  return out;
}

std::vector<std::string> split_lines(const std::string& text) {
  std::vector<std::string> lines;
  std::stringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// A PNG signature and header naming `width` x `height`, then its end: no pixels.
std::string png_header_only(std::uint32_t width, std::uint32_t height) {
  // The chunk checksum is computed bit by bit over the chunk's kind and data, as a PNG reader
  // checks it.
  auto crc = [](const std::string& bytes) {
    std::uint32_t c = 0xFFFFFFFFu;
    for (unsigned char b : bytes) {
      c ^= b;
      for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
    }
    return c ^ 0xFFFFFFFFu;
  };
  auto be32 = [](std::uint32_t v) {
    // Big-endian, most significant byte first, which is how PNG stores every length and size.
    return std::string{char(v >> 24), char(v >> 16 & 0xFF), char(v >> 8 & 0xFF), char(v & 0xFF)};
  };
  auto chunk = [&](const std::string& kind, const std::string& data) {
    // A chunk is the length of its data, then its kind, the data, and the checksum.
    return be32(static_cast<std::uint32_t>(data.size())) + kind + data + be32(crc(kind + data));
  };
  // 8-bit RGBA, not interlaced.
  const std::string ihdr = be32(width) + be32(height) + std::string{8, 6, 0, 0, 0};
  // No IDAT chunk follows, so any decoder that goes past the header finds no pixels.
  return std::string("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", ihdr) + chunk("IEND", "");
}

// Counts after recording, so a count seen by the test means the emitting
// thread is done with the emitter.
class CountingEmitter : public Emitter {
 public:
  void emit(std::string_view, std::string) override { count.fetch_add(1); }
  std::atomic<int> count{0};
};

class RecognizeTextTest : public StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    open_store();
    // The first path set in this process stays; lines are counted, not read whole.
    log_path_ = fs::path(::testing::TempDir()) / ("recognition-" + std::to_string(::getpid()) + ".log");
    set_log_path(log_path_);
  }

  // An image clip in the history whose "{id}.png" shows `lines`.
  std::uint64_t image_clip(const std::vector<std::string>& lines) {
    Clip clip;
    clip.id = store_->take_id();
    clip.kind = ClipKind::image;
    clip.text = "Image";
    const Clip added = insert_clip(*store_, clip, RichContent{}, 1000);
    // An EXPECT, not an ASSERT, so the id is still returned and the test goes on to report its own
    // failures.
    EXPECT_TRUE(render_text_png(full_image_path(store_->images_dir, added.id), lines))
        << "ImageMagick's convert could not draw the test image";
    return added.id;
  }

  std::optional<std::string> ocr_text(std::uint64_t id) {
    const auto clip = find_clip(*store_, id);
    return clip ? clip->ocr_text : std::nullopt;
  }

  std::optional<std::string> ocr_text_in_database(std::uint64_t id) {
    sqlite3* db = nullptr;
    // A separate connection reads the column straight from the file, so the check covers what was
    // written to disk and not only the in-memory clip.
    sqlite3_open(db_path().c_str(), &db);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, "SELECT ocr_text FROM clips WHERE id = ?1", -1, &st, nullptr);
    sqlite3_bind_int64(st, 1, static_cast<sqlite3_int64>(id));
    std::optional<std::string> out;
    // A NULL column and a missing row both give nullopt.
    if (sqlite3_step(st) == SQLITE_ROW && sqlite3_column_type(st, 0) != SQLITE_NULL) {
      out = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
    }
    sqlite3_finalize(st);
    sqlite3_close(db);
    return out;
  }

  int failure_lines() {
    std::ifstream in(log_path_);
    int n = 0;
    // Each line that contains the marker adds 1, because the bool converts to 0 or 1.
    for (std::string line; std::getline(in, line);) n += line.find(" text recognition failed: ") != std::string::npos;
    return n;
  }
  std::string last_log_line() {
    std::ifstream in(log_path_);
    std::string last;
    for (std::string line; std::getline(in, line);) last = line;
    return last;
  }

  void recognize(std::uint64_t id) {
    recognize_text(*store_, emitter_, engines_, full_image_path(store_->images_dir, id), id);
  }

  RecordingEmitter emitter_;
  CountingEmitter counting_;
  // The default language data with an English locale, shared by most of the tests below.
  EnginePool engines_{default_language_data_dir(), parse_locale("en_US.UTF-8")};
  fs::path log_path_;
};

TEST_F(RecognizeTextTest, TwoLinesComeBackInOrderJoinedByOneLineFeed) {
  const std::uint64_t id = image_clip({"Harbor", "Lantern"});
  // Taken before the call, because earlier tests in this process have written to the same log.
  const int failures = failure_lines();
  recognize(id);

  const auto text = ocr_text(id);
  ASSERT_TRUE(text.has_value());
  const auto lines = split_lines(*text);
  ASSERT_EQ(lines.size(), 2u) << *text;
  EXPECT_EQ(normalised(lines[0]), "harbor");
  EXPECT_EQ(normalised(lines[1]), "lantern");
  // Two lines joined by exactly one LF: no trailing break and no blank line between them.
  EXPECT_EQ(std::count(text->begin(), text->end(), '\n'), 1) << "no trailing or doubled line breaks";
  EXPECT_EQ(ocr_text_in_database(id), text);
  ASSERT_EQ(emitter_.events.size(), 1u);
  EXPECT_EQ(emitter_.events[0].first, "clipboard-updated");
  // The payload only has to contain the ocrText field; the words themselves are checked against
  // the stored text above.
  EXPECT_NE(emitter_.events[0].second.find("\"ocrText\":\""), std::string::npos);
  EXPECT_EQ(failure_lines(), failures);
}

TEST_F(RecognizeTextTest, AnImageWithoutTextWritesNothing) {
  const std::uint64_t id = image_clip({});
  const int failures = failure_lines();
  recognize(id);
  EXPECT_EQ(ocr_text(id), std::nullopt);
  EXPECT_EQ(ocr_text_in_database(id), std::nullopt);
  EXPECT_TRUE(emitter_.events.empty());
  EXPECT_EQ(failure_lines(), failures);
}

TEST_F(RecognizeTextTest, WithoutLanguageDataEveryImageLogsOneFailure) {
  const fs::path empty = dir_ / "no-language-data";
  fs::create_directories(empty);
  // A pool over an empty directory, so each engine it tries to make fails to load its languages.
  EnginePool nothing_installed(empty, parse_locale("en_US.UTF-8"));
  const std::uint64_t first = image_clip({"Harbor"});
  const std::uint64_t second = image_clip({"Lantern"});
  const int failures = failure_lines();

  for (std::uint64_t id : {first, second}) {
    recognize_text(*store_, emitter_, nothing_installed, full_image_path(store_->images_dir, id), id);
    // The ids come one after the other, so id - first is 0 and then 1, and the count should reach
    // failures+1 and then failures+2.
    EXPECT_EQ(failure_lines(), failures + static_cast<int>(id - first) + 1);
    EXPECT_NE(last_log_line().find("text recognition failed: "), std::string::npos);
    // The same code ends the line as when creating an engine fails in the engine loading test.
    EXPECT_TRUE(last_log_line().ends_with(" (0x00000000)")) << last_log_line();
  }
  EXPECT_EQ(ocr_text(first), std::nullopt);
  EXPECT_EQ(ocr_text(second), std::nullopt);
  EXPECT_TRUE(emitter_.events.empty());
}

TEST_F(RecognizeTextTest, AnUndecodableImageIsLoggedAndAMissingFileIsSilent) {
  const std::uint64_t broken = image_clip({"Harbor"});
  // A valid PNG signature followed by garbage, so decoding starts and then fails.
  std::ofstream(full_image_path(store_->images_dir, broken), std::ios::binary) << "\x89PNG\r\n\x1a\nnot really";
  const std::uint64_t gone = image_clip({"Lantern"});
  fs::remove(full_image_path(store_->images_dir, gone));
  const int failures = failure_lines();

  recognize(broken);
  EXPECT_EQ(failure_lines(), failures + 1);
  EXPECT_TRUE(last_log_line().ends_with(" (0x00000001)")) << last_log_line();
  recognize(gone);
  // The missing file adds no failure line, so the count stays at failures+1.
  EXPECT_EQ(failure_lines(), failures + 1);
  EXPECT_TRUE(emitter_.events.empty());
}

TEST_F(RecognizeTextTest, ADeletedClipChangesNothingButThePageIsStillTold) {
  const std::uint64_t id = image_clip({"Harbor"});
  const fs::path image = dir_ / "kept.png";
  // Copied out first so that recognition still has a file to read after the clip and its image are
  // removed.
  fs::copy_file(full_image_path(store_->images_dir, id), image);
  ASSERT_TRUE(remove_clip(*store_, id).ok());
  recognize_text(*store_, emitter_, engines_, image, id);
  EXPECT_TRUE(list().empty());
  EXPECT_EQ(count_rows(), 0);
  ASSERT_EQ(emitter_.events.size(), 1u);
  // The page is still told, with the now empty list.
  EXPECT_EQ(emitter_.events[0].second, "[]");
}

// Images the engine takes have sides up to the pool's limit. A longer side
// is refused from the file's header with one failure line, and no engine is
// made or leased for it.
TEST_F(RecognizeTextTest, AnImageWithASideAboveTheLimitIsRefusedWithoutAnEngine) {
  const std::uint64_t id = image_clip({"Harbor"});  // 400 x 120
  struct Case {
    std::uint32_t max_side;
    bool read;
  };
  // 119 is below both sides and 399 is below the width, so only 400 passes. The accepting case
  // runs last, because once its text is stored the nullopt check below would no longer hold.
  for (const Case c : {Case{119, false}, Case{399, false}, Case{400, true}}) {
    SCOPED_TRACE("at most " + std::to_string(c.max_side) + " pixels a side");
    // A fresh pool for each limit, so idle_count shows only what this call made.
    EnginePool pool(default_language_data_dir(), parse_locale("en_US.UTF-8"), c.max_side);
    const int failures = failure_lines();
    recognize_text(*store_, emitter_, pool, full_image_path(store_->images_dir, id), id);
    // One idle engine means an engine was made and handed back; none means no engine was made.
    EXPECT_EQ(pool.idle_count(), c.read ? 1u : 0u) << "an engine was made and handed back";
    if (c.read) {
      EXPECT_EQ(failure_lines(), failures);
      EXPECT_EQ(normalised(ocr_text(id).value_or("")), "harbor");
      continue;
    }
    EXPECT_EQ(failure_lines(), failures + 1);
    EXPECT_TRUE(last_log_line().ends_with("text recognition failed: the image was not accepted: PNG: image too large "
                                          "(400x120; at most " + std::to_string(c.max_side) +
                                          " pixels a side) (0x00000001)"))
        << last_log_line();
    EXPECT_EQ(ocr_text(id), std::nullopt);
  }
}

// The largest image the program takes is beyond the engines' limit: a file
// that only names its size (no pixels follow) is refused for that size, not
// for what it lacks.
TEST_F(RecognizeTextTest, TheLargestImageTheProgramTakesIsRefusedFromItsHeader) {
  // The limit has to be below 16384, or this file would be refused for its missing pixels and not
  // for its size.
  ASSERT_LT(kMaxRecognitionSide, 16384u);
  const std::uint64_t id = image_clip({"Harbor"});
  std::ofstream(full_image_path(store_->images_dir, id), std::ios::binary | std::ios::trunc)
      << png_header_only(16384, 16384);
  const int failures = failure_lines();
  recognize(id);
  EXPECT_EQ(failure_lines(), failures + 1);
  EXPECT_NE(last_log_line().find("image too large (16384x16384; at most " + std::to_string(kMaxRecognitionSide) +
                                 " pixels a side)"),
            std::string::npos)
      << last_log_line();
  // The refusal comes from the header alone, before any engine is made.
  EXPECT_EQ(engines_.idle_count(), 0u);
}

// An engine back in the pool holds no picture: the image and the engine's
// own copies of it go when its recognition ends.
TEST_F(RecognizeTextTest, AnEngineHoldsNoPictureOnceItHasRead) {
  const std::uint64_t id = image_clip({"Harbor"});
  std::ifstream in(full_image_path(store_->images_dir, id), std::ios::binary);
  // The whole file is read as bytes through stream iterators, so decode_image sees exactly what is
  // on disk.
  const std::vector<std::uint8_t> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  Result<RgbaImage> image = decode_image(file);
  ASSERT_TRUE(image.ok()) << image.error();
  Result<EnginePool::Lease> engine = engines_.acquire();
  ASSERT_TRUE(engine.ok()) << engine.error();

  // The image is moved in, so any copy still held afterwards has to be the engine's own.
  const Result<std::vector<std::string>> lines = (*engine)->recognize_lines(std::move(*image));
  ASSERT_TRUE(lines.ok()) << lines.error();
  ASSERT_EQ(lines->size(), 1u);
  EXPECT_EQ(normalised(lines->front()), "harbor");
  // Checked while the lease is still held, so the engine shows its state right after reading.
  EXPECT_FALSE((*engine)->holds_image());
}

// Recognition shares the decode gate with link previews: with both permits
// held elsewhere, it waits for one before it reads and decodes the image.
TEST_F(RecognizeTextTest, RecognitionWaitsForTheDecodeGate) {
  const std::uint64_t id = image_clip({"Harbor"});
  // Held in an optional so it can be released on its own later, while second is kept until the end
  // of the test.
  std::optional<CountingGate::Permit> first(decode_gate().enter());
  const CountingGate::Permit second = decode_gate().enter();
  std::thread job([&] { recognize(id); });
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  // Polls every 5 ms until the job is seen queued at the gate, for at most 30 s.
  while (decode_gate().waiting() == 0 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_EQ(decode_gate().waiting(), 1u);
  // Nothing has been stored while the job waits at the gate.
  EXPECT_EQ(ocr_text(id), std::nullopt);

  // Frees one permit, which lets the waiting job enter, decode and store its text.
  first.reset();
  job.join();
  EXPECT_EQ(normalised(ocr_text(id).value_or("")), "harbor");
}

TEST_F(RecognizeTextTest, StartedThreadsShareEnginesAndEachStoresItsText) {
  const std::vector<std::pair<std::uint64_t, std::string>> clips{
      {image_clip({"Harbor"}), "harbor"}, {image_clip({"Lantern"}), "lantern"}, {image_clip({"Orchard"}), "orchard"}};
  const auto start = recognition_starter(*store_, counting_, engines_);
  // Each call starts the recognition of one clip, and all three may run at the same time.
  for (const auto& [id, word] : clips) start(full_image_path(store_->images_dir, id), id);

  // Generous: only a hang fails here.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (counting_.count.load() < 3 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  // A count of 3 means every started recognition has reached the emitter and is done with it.
  ASSERT_EQ(counting_.count.load(), 3);
  for (const auto& [id, word] : clips) {
    const auto text = ocr_text(id);
    ASSERT_TRUE(text.has_value()) << word;
    EXPECT_EQ(normalised(*text), word);
  }
  // Engines are handed back before the page is told.
  EXPECT_GE(engines_.idle_count(), 1u);
  // At least one engine is idle once all three threads have emitted; how many exactly depends on
  // how the threads overlapped.
  EXPECT_LE(engines_.idle_count(), 2u);
}

}  // namespace
}  // namespace tessary::testing_support
