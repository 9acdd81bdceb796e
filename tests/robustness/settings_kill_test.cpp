// A settings save killed at any moment leaves "settings.json" whole: the
// record before the save or the one after it, never an empty or half-written
// file. The saves run in a child process that is killed with SIGKILL.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <thread>

#include "state/settings.h"

namespace tessary {
namespace {

namespace fs = std::filesystem;

std::string read_all(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

TEST(SettingsKill, ASaveKilledAtAnyMomentLeavesAWholeFile) {
  const fs::path dir = fs::path(::testing::TempDir()) / ("settings-kill-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  const fs::path path = dir / "settings.json";

  // Two records of different lengths, the second long enough that writing
  // it is no single instant.
  Settings small;
  small.history_limit = 10;
  Settings large;
  large.shortcut = std::string(256 * 1024, 'k');
  large.auto_paste = false;
  ASSERT_TRUE(write_settings_file(small, path).ok());

  const unsigned seed = std::random_device{}();
  std::mt19937 rng(seed);
  std::uniform_int_distribution<int> delay_us(0, 30000);
  for (int round = 0; round < 20; ++round) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      for (unsigned i = 0;; ++i) (void)write_settings_file(i % 2 == 0 ? large : small, path);
    }
    std::this_thread::sleep_for(std::chrono::microseconds(delay_us(rng)));
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);

    const std::string text = read_all(path);
    ASSERT_FALSE(text.empty()) << "round " << round << ", seed " << seed;
    const Result<Settings> read = parse_settings(text);
    ASSERT_TRUE(read.ok()) << "round " << round << ", seed " << seed << ": " << read.error();
    EXPECT_TRUE(*read == small || *read == large) << "round " << round << ", seed " << seed;
  }
  fs::remove_all(dir);
}

}  // namespace
}  // namespace tessary
