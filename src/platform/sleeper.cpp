#include "platform/sleeper.h"

#include <thread>

namespace tessary::platform {

void SystemSleeper::sleep(std::chrono::milliseconds duration) {
  std::this_thread::sleep_for(duration);
}

std::chrono::steady_clock::time_point SystemSleeper::now() {
  return std::chrono::steady_clock::now();
}

}  // namespace tessary::platform
