#include "shell/free_memory.h"

#include <glib.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <memory>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

double resident_mib() {
  std::ifstream in("/proc/self/statm");
  long size = 0, resident = 0;
  in >> size >> resident;
  return static_cast<double>(resident) * static_cast<double>(::sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

// A list built and dropped on another thread, with a block still in use
// above it in that thread's arena, as a new clip is: glibc keeps the freed
// pages itself until told otherwise.
TEST(FreeMemory, ComesBackOnceLargeMessagesStop) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "the sanitizer's allocator keeps pages by its own rules";
#endif
  std::unique_ptr<char[]> kept;
  std::thread([&] {
    std::vector<std::unique_ptr<char[]>> list;
    list.reserve(24'000);
    for (int i = 0; i < 24'000; ++i) {
      list.emplace_back(new char[1000]);
      std::memset(list.back().get(), 1, 1000);
    }
    kept.reset(new char[64]);
    list.clear();
  }).join();
  const double before = resident_mib();

  tessary::shell::note_message_to_page(1 << 20);
  const auto end = std::chrono::steady_clock::now() + 15s;
  while (std::chrono::steady_clock::now() < end && resident_mib() > before - 16) {
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
    std::this_thread::sleep_for(50ms);
  }
  EXPECT_LT(resident_mib(), before - 16) << "resident " << before << " MiB before";
}

}  // namespace
