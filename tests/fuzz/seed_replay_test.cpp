// Runs one fuzz target over every file of its seed folder.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

namespace fs = std::filesystem;

// One suite name per target (TESSARY_FUZZ_SUITE), so that CTest tells them apart.
TEST(TESSARY_FUZZ_SUITE, EverySeedPassesTheTarget) {
  std::size_t count = 0;
  for (const auto& entry : fs::recursive_directory_iterator(TESSARY_FUZZ_SEEDS)) {
    if (!entry.is_regular_file()) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    SCOPED_TRACE(entry.path().string());
    LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
    ++count;
  }
  LLVMFuzzerTestOneInput(nullptr, 0);
  EXPECT_GT(count, 0u) << "no seeds in " << TESSARY_FUZZ_SEEDS;
}

}  // namespace
