#include "base/fatal.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace tessary {
namespace {

// A fatal stop is a failure exit with its message, not a crash: no abort
// signal and no core dump, and what was buffered for standard error is out
// before the message.
TEST(FatalStop, EndsWithCodeOneAfterItsMessage) {
  EXPECT_EXIT(
      {
        std::fputs("buffered before\n", stderr);
        fatal_stop("the history database is locked");
      },
      ::testing::ExitedWithCode(1), "buffered before\ntessary: the history database is locked\n");
}

}  // namespace
}  // namespace tessary
