// The costs of taking an image into the history: the pixel hash, the
// thumbnail, the PNG file, and add_image end to end (new and duplicate), for
// a 4K and a full-HD screenshot.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <memory>

#include "history/images/image_clips.h"
#include "history/images/image_hash.h"
#include "history/store.h"
#include "imaging/png_encode.h"
#include "imaging/resample.h"
#include "screenshot.h"

namespace tessary {
namespace {

namespace fs = std::filesystem;

// Any width other than 3840 gets the full-HD image.
const RgbaImage& screenshot(int64_t width) {
  static const RgbaImage k4k = bench::synthetic_screenshot(3840, 2160);
  static const RgbaImage kFhd = bench::synthetic_screenshot(1920, 1080);
  return width == 3840 ? k4k : kFhd;
}

// A store on a fresh database in a temporary folder, removed afterwards.
struct TempStore {
  fs::path dir;
  std::unique_ptr<HistoryStore> store;

  // The static counter keeps folders apart within one process and the pid keeps processes apart.
  // The store starts with no clips and next id 0.
  TempStore() {
    static int counter = 0;
    dir = fs::temp_directory_path() / ("tessary-images-bench-" + std::to_string(::getpid()) + "-" +
                                       std::to_string(counter++));
    fs::create_directories(dir / "images");
    fs::create_directories(dir / "icons");
    auto db = Database::open(dir / "history.sqlite");
    if (!db || !init_history_schema(*db)) std::abort();
    store = std::make_unique<HistoryStore>(std::vector<Clip>{}, std::move(*db), dir / "images", dir / "icons", 0);
  }
  // The store is destroyed first, so its database is closed before the folder is removed.
  ~TempStore() {
    store.reset();
    fs::remove_all(dir);
  }
};

void BM_Hash(benchmark::State& state) {
  const RgbaImage& img = screenshot(state.range(0));
  for (auto _ : state) benchmark::DoNotOptimize(image_hash(img.rgba));
  // Reports bytes hashed per second, taking the whole RGBA buffer per iteration.
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(img.rgba.size()));
}

void BM_Thumbnail(benchmark::State& state) {
  const RgbaImage& img = screenshot(state.range(0));
  for (auto _ : state) benchmark::DoNotOptimize(fit_within(img, kThumbWidth, kThumbHeight));
}

void BM_SavePng(benchmark::State& state) {
  const RgbaImage& img = screenshot(state.range(0));
  TempStore temp;
  for (auto _ : state)
    if (!save_png(img, temp.dir / "full.png")) state.SkipWithError("save_png failed");
  state.counters["KiB"] = double(fs::file_size(temp.dir / "full.png")) / 1024;
}

void BM_AddImageNew(benchmark::State& state) {
  // A copy, not the shared static, because its first four bytes are overwritten with the counter.
  RgbaImage img = screenshot(state.range(0));
  TempStore temp;
  uint32_t n = 0;
  for (auto _ : state) {
    state.PauseTiming();
    ++n;  // new pixels each time, so nothing is a duplicate
    std::memcpy(img.rgba.data(), &n, sizeof n);
    state.ResumeTiming();
    auto added = add_image(*temp.store, img, std::nullopt, std::nullopt, 1000);
    // The outer result failing means an error; an empty inner value means the image was taken as a
    // duplicate. Both are errors here.
    if (!added || !added->has_value()) state.SkipWithError("add_image did not insert");
  }
}

// Fills the history with 50 tiny 8×8 images (8*8*4 = 256 bytes each, every byte equal to i), then
// adds the screenshot once. Every timed call re-adds the screenshot and must come back as a
// duplicate, an empty inner value.
void BM_AddImageDuplicate(benchmark::State& state) {
  const RgbaImage& img = screenshot(state.range(0));
  TempStore temp;
  for (int i = 0; i < 50; ++i) {  // a history with some other images in it
    RgbaImage other{8, 8, std::vector<uint8_t>(256, uint8_t(i))};
    (void)add_image(*temp.store, other, std::nullopt, std::nullopt, 1000);
  }
  (void)add_image(*temp.store, img, std::nullopt, std::nullopt, 1000);
  for (auto _ : state) {
    auto added = add_image(*temp.store, img, std::nullopt, std::nullopt, 1000);
    if (!added || added->has_value()) state.SkipWithError("duplicate not recognised");
  }
}

// Both screenshot widths for each image benchmark, reported in milliseconds.
void sizes(benchmark::internal::Benchmark* b) { b->Arg(3840)->Arg(1920)->Unit(benchmark::kMillisecond); }

BENCHMARK(BM_Hash)->Apply(sizes);
BENCHMARK(BM_Thumbnail)->Apply(sizes);
BENCHMARK(BM_SavePng)->Apply(sizes);
BENCHMARK(BM_AddImageNew)->Apply(sizes);
BENCHMARK(BM_AddImageDuplicate)->Apply(sizes);

}  // namespace
}  // namespace tessary

BENCHMARK_MAIN();
