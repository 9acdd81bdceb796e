// libspng against libpng at the codecs' defaults and at fast settings, on
// screenshot-sized images. Reports the encoded size beside the time.

#include <benchmark/benchmark.h>
#include <png.h>
#include <spng.h>
#include <zlib.h>

#include <cstring>
#include <iterator>
#include <vector>

#include "imaging/png_encode.h"
#include "imaging/rgba_image.h"
#include "screenshot.h"

namespace tessary {
namespace {

// Width 0 stands for the PNG named by TESSARY_BENCH_IMAGE (a real
// screenshot, say), when set.
const RgbaImage& image_of(int64_t width) {
  // Function-local statics are built once, on the first call; all three are built then, whatever
  // width was asked for.
  static const RgbaImage k4k = bench::synthetic_screenshot(3840, 2160);
  static const RgbaImage kFhd = bench::synthetic_screenshot(1920, 1080);
  static const RgbaImage kFile = bench::image_from_env("TESSARY_BENCH_IMAGE");
  // Any width other than 3840 or 1920, in practice 0, yields the image named by the environment.
  return width == 3840 ? k4k : width == 1920 ? kFhd : kFile;
}

// One row of encoder settings; the same level and strategy go to both libraries, and each gets its
// own filter mask.
struct Setting {
  const char* name;
  int level;
  int strategy;
  int spng_filters;   // SPNG_FILTER_CHOICE_* mask
  int libpng_filters; // PNG_FILTER_* mask
};

// Indexed by the benchmark's second argument; the row name gives the zlib level and the filters
// allowed, and "rle" swaps in the Z_RLE strategy at level 1.
const Setting kSettings[] = {
    {"default(6,all)", 6, Z_DEFAULT_STRATEGY, 248, PNG_ALL_FILTERS},
    {"level1,all", 1, Z_DEFAULT_STRATEGY, 248, PNG_ALL_FILTERS},
    {"level1,up", 1, Z_DEFAULT_STRATEGY, 32, PNG_FILTER_UP},
    {"level1,sub", 1, Z_DEFAULT_STRATEGY, 16, PNG_FILTER_SUB},
    {"level1,none", 1, Z_DEFAULT_STRATEGY, 8, PNG_FILTER_NONE},
    {"rle,up", 1, Z_RLE, 32, PNG_FILTER_UP},
    {"level2,up", 2, Z_DEFAULT_STRATEGY, 32, PNG_FILTER_UP},
};

// Encodes into spng's own buffer. spng_get_png_buffer then hands that buffer to the caller, so it
// is copied into a vector and released with free before the context is freed. The copy falls
// inside the timed loop.
std::vector<uint8_t> spng_encode(const RgbaImage& img, const Setting& s) {
  spng_ctx* ctx = spng_ctx_new(SPNG_CTX_ENCODER);
  spng_set_option(ctx, SPNG_ENCODE_TO_BUFFER, 1);
  spng_ihdr ihdr{};
  ihdr.width = img.width;
  ihdr.height = img.height;
  ihdr.bit_depth = 8;
  ihdr.color_type = SPNG_COLOR_TYPE_TRUECOLOR_ALPHA;
  spng_set_ihdr(ctx, &ihdr);
  spng_set_option(ctx, SPNG_IMG_COMPRESSION_LEVEL, s.level);
  spng_set_option(ctx, SPNG_IMG_COMPRESSION_STRATEGY, s.strategy);
  spng_set_option(ctx, SPNG_FILTER_CHOICE, s.spng_filters);
  spng_encode_image(ctx, img.rgba.data(), img.rgba.size(), SPNG_FMT_PNG, SPNG_ENCODE_FINALIZE);
  size_t length = 0;
  int rc = 0;
  auto* png = static_cast<uint8_t*>(spng_get_png_buffer(ctx, &length, &rc));
  std::vector<uint8_t> out(png, png + length);
  std::free(png);
  spng_ctx_free(ctx);
  return out;
}

// range(0) selects the image and range(1) the setting row; the KiB counter is the size from the
// last iteration.
void BM_Spng(benchmark::State& state) {
  const RgbaImage& img = image_of(state.range(0));
  const Setting& s = kSettings[state.range(1)];
  size_t size = 0;
  for (auto _ : state) {
    auto png = spng_encode(img, s);
    size = png.size();
    benchmark::DoNotOptimize(png);
  }
  state.SetLabel(s.name);
  state.counters["KiB"] = double(size) / 1024;
}

// libpng's write callback: appends each chunk of output to the vector registered as the io
// pointer.
void write_mem(png_structp png, png_bytep data, png_size_t n) {
  auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + n);
}
// Nothing to flush when writing to memory.
void flush_mem(png_structp) {}

// Writes one row at a time. The row offset y*width*4 is computed in size_t, so it does not wrap in
// 32 bits on large images. png_write_row takes a non-const pointer, hence the const_cast.
std::vector<uint8_t> libpng_encode(const RgbaImage& img, const Setting& s) {
  std::vector<uint8_t> out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  png_set_write_fn(png, &out, write_mem, flush_mem);
  png_set_compression_level(png, s.level);
  png_set_compression_strategy(png, s.strategy);
  png_set_filter(png, PNG_FILTER_TYPE_BASE, s.libpng_filters);
  png_set_IHDR(png, info, img.width, img.height, 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (uint32_t y = 0; y < img.height; ++y)
    png_write_row(png, const_cast<uint8_t*>(&img.rgba[size_t{y} * img.width * 4]));
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
}

void BM_Libpng(benchmark::State& state) {
  const RgbaImage& img = image_of(state.range(0));
  const Setting& s = kSettings[state.range(1)];
  size_t size = 0;
  for (auto _ : state) {
    auto png = libpng_encode(img, s);
    size = png.size();
    benchmark::DoNotOptimize(png);
  }
  state.SetLabel(s.name);
  state.counters["KiB"] = double(size) / 1024;
}

// Registers every setting row for 3840 and 1920, and for width 0 only when the environment names
// an image; otherwise -1 is produced and skipped.
void settings(benchmark::internal::Benchmark* b) {
  for (int64_t w : {int64_t{3840}, int64_t{1920}, int64_t{bench::has_env_image("TESSARY_BENCH_IMAGE") ? 0 : -1}})
    if (w >= 0)
    for (int64_t i = 0; i < int64_t(std::size(kSettings)); ++i) b->Args({w, i});
  b->Unit(benchmark::kMillisecond);
}

// The program's own encoder with its chosen settings.
void BM_EncodePng(benchmark::State& state) {
  const RgbaImage& img = image_of(state.range(0));
  size_t size = 0;
  for (auto _ : state) {
    // The program's encoder returns a result checked through ->, and the size of the last one is
    // reported.
    auto png = encode_png(img);
    size = png->size();
    benchmark::DoNotOptimize(png);
  }
  state.counters["KiB"] = double(size) / 1024;
}

BENCHMARK(BM_Spng)->Apply(settings);
BENCHMARK(BM_Libpng)->Apply(settings);
BENCHMARK(BM_EncodePng)->Arg(3840)->Arg(1920)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tessary

BENCHMARK_MAIN();
