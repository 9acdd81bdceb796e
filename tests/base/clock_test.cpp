/*
 * Installs a ManualClock, checks milliseconds and whole seconds read from it, checks that a time
 * before 1970 reads as zero, then uninstalls it so the real clock is used again.
 */
#include "base/clock.h"

#include <gtest/gtest.h>

namespace tessary {
namespace {

TEST(Clock, ReadsTheInstalledClockAndClampsBefore1970) {
  ManualClock manual(1704067200123);
  set_clock_for_testing(&manual);
  EXPECT_EQ(now_ms(), 1704067200123u);
  // Seconds are milliseconds divided by 1000, rounded down: 1704067200123 gives 1704067200.
  EXPECT_EQ(now_seconds(), 1704067200u);
  manual.set(-5);
  // -5 ms lies before the epoch and reads as 0 instead of wrapping around to a huge unsigned
  // value.
  EXPECT_EQ(now_ms(), 0u);
  EXPECT_EQ(now_seconds(), 0u);
  set_clock_for_testing(nullptr);
  // With nullptr installed, now_ms reads the real clock again.
  EXPECT_GT(now_ms(), 1704067200000u);
}

}  // namespace
}  // namespace tessary
