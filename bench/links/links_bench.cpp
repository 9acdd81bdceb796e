// Link-preview cost: the page scan over a large page, and a whole preview
// (page request, scan, image request) against a loopback server.
#include <benchmark/benchmark.h>

#include <string>

#include "links/fetch_preview.h"
#include "links/page_scan.h"
#include "local_http_server.h"

namespace {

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
  const std::string page = typical_page(1u << 20);
  for (auto _ : state) {
    auto meta = tessary::scan_meta(page);
    benchmark::DoNotOptimize(tessary::page_title(page, meta));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * page.size()));
}
BENCHMARK(BM_ScanOneMiBPage)->Unit(benchmark::kMillisecond);

void BM_PreviewEndToEnd(benchmark::State& state) {
  tessary::testing::LocalHttpServer server;
  server.serve("/article", tessary::testing::html_page(typical_page(static_cast<std::size_t>(state.range(0)))));
  tessary::testing::CannedResponse cover;
  cover.headers.emplace_back("Content-Type", "image/png");
  cover.body = std::string(200 * 1024, 'p');
  server.serve("/img/cover.png", cover);
  auto client = tessary::HttpClient::create();
  if (!client) {
    state.SkipWithError("no HTTP client");
    return;
  }
  const std::string url = server.url("/article");
  for (auto _ : state) {
    auto preview = tessary::fetch_preview(**client, url);
    if (!preview || !preview->image_bytes) {
      state.SkipWithError("preview failed");
      return;
    }
  }
}
BENCHMARK(BM_PreviewEndToEnd)->Arg(16 * 1024)->Arg(1000 * 1024)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
