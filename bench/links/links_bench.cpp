// Link-preview cost: the page scan over a large page, and a whole preview
// (page request, scan, image request) against a loopback server.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <filesystem>
#include <string>

#include "history/store.h"
#include "imaging/png_encode.h"
#include "state/app_state.h"
#include "links/fetch_preview.h"
#include "links/link_preview_task.h"
#include "links/page_scan.h"
#include "local_http_server.h"

namespace {

// Returns an HTML page of about `size` bytes: a head carrying title, description and og: tags
// (og:image points at /img/cover.png), then paragraphs added while the next one still fits. The
// closing tags can push it up to 14 bytes past `size`.
std::string typical_page(std::size_t size) {
  std::string page =
      "<!doctype html><html><head><meta charset=\"utf-8\"><title>An article &amp; more</title>"
      "<meta name=\"description\" content=\"A page about things\">"
      "<meta property=\"og:title\" content=\"An article &amp; more\">"
      "<meta property=\"og:image\" content=\"/img/cover.png\">"
      "<link rel=\"stylesheet\" href=\"/s.css\"></head><body>";
  const std::string para =
      "<p class=\"text\">Lorem ipsum dolor sit amet, <a href=\"/x\">consectetur</a> adipiscing elit.</p>\n";
  while (page.size() + para.size() < size) page += para;
  page += "</body></html>";
  return page;
}

void BM_ScanOneMiBPage(benchmark::State& state) {
  // 1u << 20 is 1,048,576 bytes.
  const std::string page = typical_page(1u << 20);
  for (auto _ : state) {
    // The meta tags from scan_meta feed page_title. DoNotOptimize keeps the title alive, so the
    // compiler cannot drop the scan.
    auto meta = tessary::scan_meta(page);
    benchmark::DoNotOptimize(tessary::page_title(page, meta));
  }
  // Reporting bytes lets the library show throughput in bytes per second.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * page.size()));
}
BENCHMARK(BM_ScanOneMiBPage)->Unit(benchmark::kMillisecond);

// Serves a page of state.range(0) bytes, plus a 200 KiB body of 'p' bytes labelled image/png at
// the og:image path. Each iteration only checks that image_bytes came back.
void BM_PreviewEndToEnd(benchmark::State& state) {
  tessary::testing::LocalHttpServer server;
  server.serve("/article", tessary::testing::html_page(typical_page(static_cast<std::size_t>(state.range(0)))));
  tessary::testing::CannedResponse cover;
  cover.headers.emplace_back("Content-Type", "image/png");
  cover.body = std::string(200 * 1024, 'p');
  server.serve("/img/cover.png", cover);
  // Creating the client can fail; the benchmark is then skipped rather than aborted.
  auto client = tessary::HttpClient::create();
  if (!client) {
    state.SkipWithError("no HTTP client");
    return;
  }
  const std::string url = server.url("/article");
  for (auto _ : state) {
    // One full preview per iteration over loopback; any missing preview or image ends the run with
    // an error, so timings only cover successes.
    auto preview = tessary::fetch_preview(**client, url);
    if (!preview || !preview->image_bytes) {
      state.SkipWithError("preview failed");
      return;
    }
  }
}
// Runs a 16 KiB and a 1000 KiB page. Real time is used because most of the cost is waiting on
// sockets, which CPU time would not count.
BENCHMARK(BM_PreviewEndToEnd)->Arg(16 * 1024)->Arg(1000 * 1024)->Unit(benchmark::kMillisecond)->UseRealTime();

// Drops every event, so emitting adds nothing but the call itself.
struct NullEmitter : tessary::Emitter {
  void emit(std::string_view, std::string) override {}
};

// The whole task: page, scan, image download, decode, fit into 800x420,
// PNG write, database update and the history event.
void BM_TaskWithStore(benchmark::State& state) {
  namespace fs = std::filesystem;
  // The process id in the folder name keeps parallel runs apart; remove_all clears anything left
  // from an earlier run with the same id.
  const fs::path dir = fs::temp_directory_path() / ("tessary-links-bench-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir / "images");
  auto db = tessary::Database::open(dir / "history.sqlite");
  if (!db || !tessary::init_history_schema(*db)) {
    state.SkipWithError("no database");
    return;
  }
  auto client = tessary::HttpClient::create();
  if (!client) {
    state.SkipWithError("no HTTP client");
    return;
  }
  auto store = std::make_unique<tessary::HistoryStore>(std::vector<tessary::Clip>{}, std::move(*db), dir / "images",
                                                       dir / "icons", 0);
  tessary::AppState app(std::move(store), tessary::Settings{}, dir / "settings.json", *client);

  tessary::testing::LocalHttpServer server;
  server.serve("/article", tessary::testing::html_page(typical_page(16 * 1024)));
  // A 1200x630 cover whose bytes are i*7/5 truncated to 8 bits, a repeating ramp. It is encoded to
  // a real PNG so the task downloads and decodes a valid image.
  tessary::RgbaImage cover{1200, 630, std::vector<std::uint8_t>(1200u * 630u * 4u)};
  for (std::size_t i = 0; i < cover.rgba.size(); ++i) cover.rgba[i] = static_cast<std::uint8_t>(i * 7 / 5);
  auto png = tessary::encode_png(cover);
  tessary::testing::CannedResponse image;
  image.headers.emplace_back("Content-Type", "image/png");
  image.body.assign(png->begin(), png->end());
  server.serve("/img/cover.png", image);

  const std::string url = server.url("/article");
  tessary::Clip clip;
  clip.id = app.store->take_id();
  clip.text = url;
  // The clip's text is the URL, and it is inserted before the loop so fetch_link_preview has a
  // stored clip to attach the preview to.
  tessary::insert_clip(*app.store, clip, {}, 1000);
  NullEmitter emitter;
  // Every iteration works on the same clip id and URL.
  for (auto _ : state) tessary::fetch_link_preview(app, emitter, clip.id, url);
  // Checks once, after all iterations, that a link image was stored for the clip.
  if (!tessary::find_clip(*app.store, clip.id)->link_image) state.SkipWithError("no link image stored");
  fs::remove_all(dir);
}
BENCHMARK(BM_TaskWithStore)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

// BENCHMARK_MAIN supplies main() and runs every benchmark registered above.
BENCHMARK_MAIN();
