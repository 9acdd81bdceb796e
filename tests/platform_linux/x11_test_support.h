#pragma once
// Shared pieces of the X tests: waiting for a condition, test data, and
// xclip as the other application.

#include <chrono>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <thread>

#include "child_process.h"

namespace tessary::testing {

inline bool eventually(const std::function<bool()>& condition,
                       std::chrono::milliseconds limit = std::chrono::seconds(5)) {
  auto end = std::chrono::steady_clock::now() + limit;
  while (!condition()) {
    if (std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

// Bytes that do not compress and contain every value, NUL included.
inline std::string noise(std::size_t size, unsigned seed = 7) {
  std::mt19937 gen(seed);
  std::string s(size, '\0');
  for (auto& c : s) c = static_cast<char>(gen() & 0xff);
  return s;
}

// xclip owning the clipboard with one target, in the foreground so that it
// can be ended by its pid.
inline std::optional<ChildProcess> xclip_copy(const std::string& target, const std::string& data) {
  return ChildProcess::start({"xclip", "-quiet", "-selection", "clipboard", "-t", target, "-i"}, data);
}

inline std::optional<std::string> xclip_paste(const std::string& target) {
  return run_output({"xclip", "-o", "-selection", "clipboard", "-t", target}, {}, std::chrono::seconds(20));
}

}  // namespace tessary::testing
