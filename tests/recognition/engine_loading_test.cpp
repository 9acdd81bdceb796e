// The engine library is opened when the first engine is made, not at start.
// A process of its own: nothing else here may make an engine first.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "recognition/text_engine.h"

namespace tessary {
namespace {

namespace fs = std::filesystem;

bool mapped(const std::string& library) {
  std::ifstream maps("/proc/self/maps");
  for (std::string line; std::getline(maps, line);) {
    if (line.find("/" + library) != std::string::npos) return true;
  }
  return false;
}

TEST(EngineLoading, TheEngineLibraryIsMappedOnlyOnceAnEngineIsMade) {
  for (const char* library : {"libtesseract.so", "liblept.so", "libgomp.so"}) {
    EXPECT_FALSE(mapped(library)) << library << " is mapped before any engine was made";
  }

  // No language data: the engine loads, its languages do not.
  const fs::path empty = fs::path(::testing::TempDir()) / ("no-languages-" + std::to_string(::getpid()));
  fs::create_directories(empty);
  auto engine = TextEngine::create(empty, "eng");
  ASSERT_FALSE(engine.ok());
  EXPECT_EQ(engine.error(), "the text recognition engine did not load its languages \"eng\" (0x00000000)");
  fs::remove_all(empty);

  EXPECT_TRUE(mapped("libtesseract.so.5"));
  // Its OpenMP runtime came with it, where the thread limit is looked up.
  EXPECT_TRUE(mapped("libgomp.so"));
}

}  // namespace
}  // namespace tessary
