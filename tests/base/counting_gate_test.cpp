#include "base/counting_gate.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <optional>
#include <thread>
#include <vector>

namespace tessary {
namespace {

// Polls until `check` holds; generous, so only a hang fails.
template <typename F>
bool eventually(F check) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!check()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

TEST(CountingGate, AThirdWaitsUntilOneOfTwoLeaves) {
  CountingGate gate(2);
  std::vector<CountingGate::Permit> held;
  held.push_back(gate.enter());
  held.push_back(gate.enter());  // moved into the vector: still one permit each

  std::atomic<bool> third_in{false};
  std::thread third([&] {
    CountingGate::Permit permit = gate.enter();
    third_in = true;
  });
  ASSERT_TRUE(eventually([&] { return gate.waiting() == 1; }));
  EXPECT_FALSE(third_in);

  held.pop_back();
  third.join();
  EXPECT_TRUE(third_in);
  EXPECT_EQ(gate.waiting(), 0u);

  // Every permit went back exactly once: two places again, not more.
  held.clear();
  std::optional<CountingGate::Permit> a(gate.enter()), b(gate.enter());
  std::thread fourth([&] { CountingGate::Permit permit = gate.enter(); });
  EXPECT_TRUE(eventually([&] { return gate.waiting() == 1; }));
  a.reset();
  fourth.join();
}

}  // namespace
}  // namespace tessary
