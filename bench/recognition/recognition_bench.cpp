// Text recognition: loading an engine, then recognising a 400×80 image and a
// 1920×1080 screenshot full of text with an engine that is already loaded,
// and a whole warm recognition of the small image (file, decode, engine from
// the pool, write-back, event).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "history/store.h"
#include "imaging/decode.h"
#include "recognition/engine_pool.h"
#include "recognition/languages.h"
#include "recognition/recognize_text.h"
#include "recognition/text_engine.h"
#include "text_image.h"

namespace tessary {
namespace {

namespace fs = std::filesystem;
using testing_support::render_text_png;
using testing_support::TextLayout;

const fs::path& work_dir() {
  static const fs::path dir = [] {
    fs::path d = fs::temp_directory_path() / ("tessary-recognition-bench-" + std::to_string(::getpid()));
    fs::create_directories(d / "images");
    return d;
  }();
  return dir;
}

// Drawn once per run; empty when ImageMagick is missing.
const fs::path& small_png() {
  static const fs::path path = [] {
    fs::path p = work_dir() / "small.png";
    return render_text_png(p, {"Hello 123"}, TextLayout{"400x80", 36, 55, 50}) ? p : fs::path();
  }();
  return path;
}

const fs::path& screenshot_png() {
  static const fs::path path = [] {
    std::vector<std::string> lines;
    for (int i = 0; i < 30; ++i) {
      lines.push_back("Line " + std::to_string(i + 1) +
                      ": the quick brown fox jumps over the lazy dog while the build runs its tests again");
    }
    fs::path p = work_dir() / "screenshot.png";
    return render_text_png(p, lines, TextLayout{"1920x1080", 22, 34, 34}) ? p : fs::path();
  }();
  return path;
}

RgbaImage load(const fs::path& path) {
  std::vector<std::uint8_t> bytes(fs::file_size(path));
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr || std::fread(bytes.data(), 1, bytes.size(), f) != bytes.size()) std::abort();
  std::fclose(f);
  auto image = decode_image(bytes);
  if (!image) std::abort();
  return std::move(*image);
}

std::string languages() { return profile_languages(default_language_data_dir(), parse_locale("en_US")).value_or("eng"); }

void BM_EngineLoad(benchmark::State& state) {
  for (auto _ : state) {
    auto engine = TextEngine::create(default_language_data_dir(), languages());
    if (!engine) {
      state.SkipWithError(engine.error().c_str());
      return;
    }
  }
}
BENCHMARK(BM_EngineLoad)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

void recognize_file(benchmark::State& state, const fs::path& path) {
  if (path.empty()) {
    state.SkipWithError("ImageMagick's convert could not draw the image");
    return;
  }
  const RgbaImage image = load(path);
  auto engine = TextEngine::create(default_language_data_dir(), languages());
  if (!engine) {
    state.SkipWithError(engine.error().c_str());
    return;
  }
  std::size_t lines = 0;
  for (auto _ : state) {
    auto result = (*engine)->recognize_lines(image);
    if (!result) {
      state.SkipWithError(result.error().c_str());
      return;
    }
    lines = result->size();
  }
  state.counters["lines"] = static_cast<double>(lines);
}

void BM_RecognizeSmall400x80(benchmark::State& state) { recognize_file(state, small_png()); }
BENCHMARK(BM_RecognizeSmall400x80)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_RecognizeScreenshot1920x1080(benchmark::State& state) { recognize_file(state, screenshot_png()); }
BENCHMARK(BM_RecognizeScreenshot1920x1080)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

class NullEmitter : public Emitter {
 public:
  void emit(std::string_view, std::string) override {}
};

void BM_RecognizeTextWarmSmall(benchmark::State& state) {
  if (small_png().empty()) {
    state.SkipWithError("ImageMagick's convert could not draw the image");
    return;
  }
  auto db = Database::open(work_dir() / "history.sqlite");
  if (!db || !init_history_schema(*db)) {
    state.SkipWithError("no database");
    return;
  }
  HistoryStore store({}, std::move(*db), work_dir() / "images", work_dir() / "icons", 0);
  Clip clip;
  clip.id = store.take_id();
  clip.kind = ClipKind::image;
  clip.text = "Image";
  insert_clip(store, clip, RichContent{}, 1000);
  const fs::path image = work_dir() / "images" / "0.png";
  fs::copy_file(small_png(), image, fs::copy_options::overwrite_existing);
  NullEmitter emitter;
  EnginePool pool(default_language_data_dir(), parse_locale("en_US"));
  recognize_text(store, emitter, pool, image, 0);  // loads the engine the loop reuses
  for (auto _ : state) recognize_text(store, emitter, pool, image, 0);
  if (!find_clip(store, 0)->ocr_text) state.SkipWithError("nothing recognised");
}
BENCHMARK(BM_RecognizeTextWarmSmall)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace tessary

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::filesystem::remove_all(tessary::work_dir());
  return 0;
}
