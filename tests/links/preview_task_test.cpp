/*
 * Tests fetch_link_preview end to end. A LocalHttpServer serves pages and images, and the task
 * writes the link title and a fitted image for a clip into a HistoryStore backed by a temporary
 * SQLite file and image folder, then emits events. Each test starts from a fresh folder named by
 * process id and test name, an empty store, and an AppState holding an HttpClient with a 5 second
 * timeout. Results are read back through the live store and also by reopening the database as a
 * restart would, and the written image file is decoded to check its size. Other tests cover
 * waiting on the shared decode gate, failures that keep the title, and six tasks at once.
 */
#include "links/link_preview_task.h"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>
#include <span>
#include <thread>

#include "../imaging/jpeg_fixtures.h"
#include "history/store.h"
#include "imaging/decode.h"
#include "imaging/png_encode.h"
#include "state/app_state.h"
#include "state/decode_gate.h"
#include "links/store_preview.h"
#include "local_http_server.h"
#include "net/http_client.h"

namespace tessary {
namespace {

using testing::CannedResponse;
using testing::html_page;
using testing::LocalHttpServer;

// Keeps each event's name in order and drops its payload, so tests compare event lists and counts.
struct RecordingEmitter : Emitter {
  std::vector<std::string> events;
  void emit(std::string_view event, std::string) override { events.emplace_back(event); }
};

// Fills every channel of w by h pixels with 200 and aborts the whole binary if encoding fails.
// std::size_t{w} widens before the multiply so the byte count is not computed in 32 bits.
std::string png_of(std::uint32_t w, std::uint32_t h) {
  RgbaImage img{w, h, std::vector<std::uint8_t>(std::size_t{w} * h * 4, 200)};
  auto bytes = encode_png(img);
  if (!bytes) std::abort();
  return std::string(bytes->begin(), bytes->end());
}

// A flat gray JPEG of level 120, which the large-image test checks after decoding and scaling.
std::string gray_jpeg(std::uint32_t w, std::uint32_t h) {
  const testing::Bytes bytes = testing::write_flat_jpeg(w, h, 120);
  return std::string(bytes.begin(), bytes.end());
}

// Labels every image as PNG, even the JPEG, so the JPEG test shows decoding follows the bytes
// rather than the declared type.
CannedResponse image(std::string bytes) {
  CannedResponse r;
  r.headers.emplace_back("Content-Type", "image/png");
  r.body = std::move(bytes);
  return r;
}

std::string page_with(const std::string& head) { return "<html><head>" + head + "</head></html>"; }

class PreviewTaskTest : public ::testing::Test {
 protected:
  // Any folder left by an earlier run is removed before the images folder is created, so the
  // database and schema always start empty.
  void SetUp() override {
    ::setenv("no_proxy", "127.0.0.1,localhost", 1);
    dir = std::filesystem::temp_directory_path() /
          ("tessary-links-" + std::to_string(::getpid()) + "-" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir / "images");
    auto db = Database::open(dir / "history.sqlite");
    ASSERT_TRUE(db) << db.error();
    ASSERT_TRUE(init_history_schema(*db));
    auto store = std::make_unique<HistoryStore>(std::vector<Clip>{}, std::move(*db), dir / "images",
                                                dir / "icons", 0);
    HttpClientOptions options;
    options.timeout = std::chrono::seconds(5);
    auto client = HttpClient::create(options);
    ASSERT_TRUE(client);
    state = std::make_unique<AppState>(std::move(store), Settings{}, dir / "settings.json", *client);
  }
  // state is released before the folder is deleted, so the store lets go of its database and
  // images first.
  void TearDown() override {
    state.reset();
    std::filesystem::remove_all(dir);
  }

  // Adds a text clip for the address and returns its id.
  std::uint64_t add_link_clip(const std::string& url) {
    Clip clip;
    // take_id hands out a fresh id, so repeated calls in one test add separate rows.
    clip.id = state->store->take_id();
    clip.kind = ClipKind::text;
    clip.text = url;
    clip.copied_at = 1;
    insert_clip(*state->store, clip, {}, 1000);
    return clip.id;
  }

  // A missing clip records a failure and returns a default Clip, so the caller's later checks
  // still run.
  Clip stored(std::uint64_t id) {
    auto clip = find_clip(*state->store, id);
    EXPECT_TRUE(clip);
    return clip.value_or(Clip{});
  }

  // The row as the next start would load it.
  Clip reloaded(std::uint64_t id) {
    // Opens a separate connection to the same file, so only what the task actually wrote to the
    // database is seen.
    auto db = Database::open(dir / "history.sqlite");
    EXPECT_TRUE(db);
    auto clips = load_history(*db, 1000);
    EXPECT_TRUE(clips);
    for (const auto& c : *clips) {
      if (c.id == id) return c;
    }
    ADD_FAILURE() << "no row " << id;
    return {};
  }

  // The stored preview image, decoded.
  std::optional<RgbaImage> link_image(std::uint64_t id) {
    // A missing file reads as empty bytes, so decoding fails and the test records a failure
    // instead of crashing.
    std::ifstream in(link_image_path(dir / "images", id), std::ios::binary);
    const std::string file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto img = decode_image(std::span(reinterpret_cast<const std::uint8_t*>(file.data()), file.size()));
    EXPECT_TRUE(img) << img.error();
    if (!img) return std::nullopt;
    return std::move(*img);
  }

  // One emitter per thread: the recording one is not meant to be shared.
  RecordingEmitter& emitter_for(int i) { return side_emitters[static_cast<std::size_t>(i)]; }

  std::filesystem::path dir;
  std::unique_ptr<AppState> state;
  // Six emitters, one for each of the six threads in TasksRunSideBySide.
  std::array<RecordingEmitter, 6> side_emitters;
  LocalHttpServer server;
  RecordingEmitter emitter;
};

// 1600 by 600 is scaled by one half to 800 by 300, keeping its ratio. Title and image show both in
// the store and after reopening the database, and exactly one clipboard-updated event is sent.
TEST_F(PreviewTaskTest, StoresTitleAndFittedImage) {
  server.serve("/p", html_page(page_with(R"(<title>Page</title><meta property="og:image" content="big.png">)")));
  server.serve("/big.png", image(png_of(1600, 600)));
  const auto id = add_link_clip(server.url("/p"));

  fetch_link_preview(*state, emitter, id, server.url("/p"));

  EXPECT_EQ(stored(id).link_title, "Page");
  EXPECT_TRUE(stored(id).link_image);
  EXPECT_EQ(reloaded(id).link_title, "Page");
  EXPECT_TRUE(reloaded(id).link_image);
  EXPECT_EQ(emitter.events, std::vector<std::string>{"clipboard-updated"});

  const auto img = link_image(id);
  ASSERT_TRUE(img);
  EXPECT_EQ(img->width, 800u);
  EXPECT_EQ(img->height, 300u);
}

// 4096 x 2049 is just above 8 megapixels. Served as PNG it is refused from
// its header and the clip keeps its title; as JPEG the codec decodes it at
// half size, and the preview has the size the whole image would give.
TEST_F(PreviewTaskTest, AnImageAboveEightMegapixelsIsRefusedUnlessItsCodecReducesIt) {
  server.serve("/png", html_page(page_with(R"(<title>P</title><meta property="og:image" content="/big.png">)")));
  server.serve("/big.png", image(png_of(4096, 2049)));
  server.serve("/jpeg", html_page(page_with(R"(<title>J</title><meta property="og:image" content="/big.jpg">)")));
  server.serve("/big.jpg", image(gray_jpeg(4096, 2049)));

  const auto png_id = add_link_clip(server.url("/png"));
  fetch_link_preview(*state, emitter, png_id, server.url("/png"));
  EXPECT_EQ(stored(png_id).link_title, "P");
  // The refused PNG leaves no image flag and no file, but the title is still stored.
  EXPECT_FALSE(stored(png_id).link_image);
  EXPECT_FALSE(std::filesystem::exists(link_image_path(dir / "images", png_id)));

  const auto jpeg_id = add_link_clip(server.url("/jpeg"));
  fetch_link_preview(*state, emitter, jpeg_id, server.url("/jpeg"));
  EXPECT_EQ(stored(jpeg_id).link_title, "J");
  EXPECT_TRUE(stored(jpeg_id).link_image);
  const auto img = link_image(jpeg_id);
  ASSERT_TRUE(img);
  EXPECT_EQ(img->width, 800u);
  EXPECT_EQ(img->height, 400u);
  // Flat gray 120 survives JPEG decoding and scaling within a tolerance of 2.
  EXPECT_NEAR(img->rgba[0], 120, 2);
}

// Previews share the decode gate with text recognition: with both permits
// held elsewhere, a preview waits for one before it decodes its image.
TEST_F(PreviewTaskTest, APreviewWaitsForTheDecodeGate) {
  server.serve("/p", html_page(page_with(R"(<title>T</title><meta property="og:image" content="/s.png">)")));
  server.serve("/s.png", image(png_of(30, 20)));
  const auto id = add_link_clip(server.url("/p"));

  // first is optional so one permit can be released mid-test. second is held until the test ends,
  // so the task can only get the permit first frees.
  std::optional<CountingGate::Permit> first(decode_gate().enter());
  const CountingGate::Permit second = decode_gate().enter();
  std::thread task([&] { fetch_link_preview(*state, emitter, id, server.url("/p")); });
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  // Polls until the task is queued on the gate. The 30 second bound makes a task that never gets
  // there fail rather than hang.
  while (decode_gate().waiting() == 0 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_EQ(decode_gate().waiting(), 1u);
  // No file exists yet, which shows the image is not written before a permit is granted.
  EXPECT_FALSE(std::filesystem::exists(link_image_path(dir / "images", id)));

  // Freeing one permit lets the task decode and finish. Joining before the checks makes its writes
  // visible.
  first.reset();
  task.join();
  EXPECT_TRUE(stored(id).link_image);
  EXPECT_TRUE(std::filesystem::exists(link_image_path(dir / "images", id)));
}

// A 100 by 50 image is under the size limit, so it is stored at its own size. A page with no title
// leaves link_title nullopt.
TEST_F(PreviewTaskTest, SmallImageIsNotEnlarged) {
  server.serve("/p", html_page(page_with(R"(<meta property="og:image" content="/s.png">)")));
  server.serve("/s.png", image(png_of(100, 50)));
  const auto id = add_link_clip(server.url("/p"));
  fetch_link_preview(*state, emitter, id, server.url("/p"));
  EXPECT_EQ(stored(id).link_title, std::nullopt);
  EXPECT_TRUE(stored(id).link_image);
  const auto img = link_image(id);
  ASSERT_TRUE(img);
  EXPECT_EQ(img->width, 100u);
  EXPECT_EQ(img->height, 50u);
}

// The fetched bytes do not decode, so the clip gets no image flag and no file. The task still
// emits exactly one event.
TEST_F(PreviewTaskTest, UndecodableImageStillWritesAndTellsThePage) {
  server.serve("/p", html_page(page_with(R"(<meta property="og:image" content="/x.png">)")));
  server.serve("/x.png", image("not an image"));
  const auto id = add_link_clip(server.url("/p"));
  fetch_link_preview(*state, emitter, id, server.url("/p"));
  EXPECT_EQ(stored(id).link_title, std::nullopt);
  EXPECT_FALSE(stored(id).link_image);
  EXPECT_FALSE(std::filesystem::exists(link_image_path(dir / "images", id)));
  EXPECT_EQ(emitter.events.size(), 1u);
}

// /gone.png is never served, so the image request fails. The title is kept and one event is sent.
TEST_F(PreviewTaskTest, FailedImageKeepsTheTitle) {
  server.serve("/p", html_page(page_with(R"(<title>T</title><meta property="og:image" content="/gone.png">)")));
  const auto id = add_link_clip(server.url("/p"));
  fetch_link_preview(*state, emitter, id, server.url("/p"));
  EXPECT_EQ(stored(id).link_title, "T");
  EXPECT_FALSE(stored(id).link_image);
  EXPECT_EQ(emitter.events.size(), 1u);
}

// A 404 page and a page with neither title nor image leave the clip exactly as it was and emit
// nothing, unlike an image failure, which still emits.
TEST_F(PreviewTaskTest, NothingToShowChangesNothing) {
  CannedResponse missing = html_page(page_with("<title>Not found</title>"));
  missing.status = 404;
  server.serve("/404", missing);
  server.serve("/bare", html_page("<p>no title, no image</p>"));
  for (const char* target : {"/404", "/bare"}) {
    const auto id = add_link_clip(server.url(target));
    const Clip before = stored(id);
    fetch_link_preview(*state, emitter, id, server.url(target));
    EXPECT_EQ(stored(id), before) << target;
  }
  EXPECT_TRUE(emitter.events.empty());
}

// The task runs for an id never added. It changes no other clip, creates no row for that id, and
// still emits one event.
TEST_F(PreviewTaskTest, ClipGoneMeanwhileStillSendsTheHistory) {
  server.serve("/p", html_page(page_with(R"(<title>T</title><meta property="og:image" content="/s.png">)")));
  server.serve("/s.png", image(png_of(10, 10)));
  const auto other = add_link_clip("https://example.com/");
  const Clip before = stored(other);
  const std::uint64_t gone = 999;
  fetch_link_preview(*state, emitter, gone, server.url("/p"));
  EXPECT_EQ(stored(other), before);
  EXPECT_FALSE(find_clip(*state->store, gone));
  EXPECT_EQ(emitter.events.size(), 1u);
}

// Six tasks run on their own threads, each with its own emitter. ids is complete before the first
// thread starts and is only read by them. Every clip ends with its own title, in the store and
// after reopening the database.
TEST_F(PreviewTaskTest, TasksRunSideBySide) {
  std::vector<std::uint64_t> ids;
  for (int i = 0; i < 6; ++i) {
    const std::string n = std::to_string(i);
    server.serve("/p" + n, html_page(page_with("<title>Page " + n + R"(</title><meta property="og:image" content="/i)" +
                                               n + R"(.png">)")));
    server.serve("/i" + n + ".png", image(png_of(20 + i, 10)));
    ids.push_back(add_link_clip(server.url("/p" + n)));
  }
  std::vector<std::thread> tasks;
  for (int i = 0; i < 6; ++i) {
    tasks.emplace_back([&, i] { fetch_link_preview(*state, emitter_for(i), ids[i], server.url("/p" + std::to_string(i))); });
  }
  for (auto& t : tasks) t.join();
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(stored(ids[i]).link_title, "Page " + std::to_string(i));
    EXPECT_TRUE(stored(ids[i]).link_image);
    EXPECT_EQ(reloaded(ids[i]).link_title, "Page " + std::to_string(i));
  }
}

}  // namespace
}  // namespace tessary
