// Masking cost over one 1 MiB text and over 10,000 short typical copies.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "sensitive/mask.h"

namespace {

const char* const kLines[] = {
    "The quick brown fox jumps over the lazy dog, again and again.\n",
    "    for (int i = 0; i < count; ++i) total += values[i];\n",
    "password=hunter2hunter2\n",
    "See https://example.com/docs/getting-started?lang=en#install for details.\n",
    "Order 4111 1111 1111 1111 shipped to 12 Main Street.\n",
    "export GITHUB_TOKEN=ghp_aB3dE6gH9jK2mN5pQ8sT1vW4yZ7bC0eF3hI\n",
    "Les élèves ont rendu leurs devoirs à l'heure, même le vendredi.\n",
    "{\"id\": 1234567, \"name\": \"widget\", \"price\": 19.99}\n",
};

std::string big_text() {
  std::string s;
  std::size_t i = 0;
  while (s.size() < (1u << 20)) s += kLines[i++ % std::size(kLines)];
  s.resize(1u << 20);
  return s;
}

std::vector<std::string> short_texts() {
  const std::vector<std::string> shapes = {
      "meeting at 3pm",
      "https://news.example.org/2024/05/article-title",
      "npm install --save-dev typescript",
      "sk-proj-Ab12Cd34Ef56Gh78Ij90Kl12Mn34",
      "Xy7$kP2!qR9#mZ4@wL6",
      "john.doe@example.com",
      "const total = items.reduce((a, b) => a + b, 0);",
      "API_KEY=abcdef1234567890",
      "4111-1111-1111-1111",
      "Thanks, talk tomorrow!",
  };
  std::vector<std::string> out;
  for (int i = 0; i < 10000; ++i) out.push_back(shapes[i % shapes.size()] + std::to_string(i % 7));
  return out;
}

void BM_MaskOneMiB(benchmark::State& state) {
  const std::string text = big_text();
  for (auto _ : state) benchmark::DoNotOptimize(tessary::mask_sensitive(text));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_MaskOneMiB)->Unit(benchmark::kMillisecond);

void BM_MaskOneMiBPlainProse(benchmark::State& state) {
  std::string text;
  while (text.size() < (1u << 20)) text += kLines[0];
  for (auto _ : state) benchmark::DoNotOptimize(tessary::mask_sensitive(text));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_MaskOneMiBPlainProse)->Unit(benchmark::kMillisecond);

void BM_Mask10kShortTexts(benchmark::State& state) {
  const auto texts = short_texts();
  for (auto _ : state) {
    for (const auto& t : texts) benchmark::DoNotOptimize(tessary::mask_sensitive(t));
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * texts.size()));
}
BENCHMARK(BM_Mask10kShortTexts)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
