#pragma once
// A test that needs something of the machine (an X display, the program, a
// tray host, a tmpfs mount, another application) skips where it is missing
// on a developer's machine. CI's set-up provides all of them, so under
// CI=true the same test fails with its reason instead: a green CI run means
// each such test ran.
//
//   SKIP_OR_FAIL_UNLESS(has_display()) << "needs an X display";

#include <gtest/gtest.h>

#include <cstdlib>
#include <string_view>

namespace tessary::testing {

inline bool under_ci() {
  const char* ci = std::getenv("CI");
  return ci != nullptr && std::string_view(ci) == "true";
}

}  // namespace tessary::testing

#define SKIP_OR_FAIL_UNLESS(condition)                                                            \
  GTEST_AMBIGUOUS_ELSE_BLOCKER_                                                                   \
  if (condition) {                                                                                \
  } else                                                                                          \
    return GTEST_MESSAGE_(                                                                        \
        ::tessary::testing::under_ci() ? "missing under CI=true, whose set-up provides it:" : "", \
        ::tessary::testing::under_ci() ? ::testing::TestPartResult::kFatalFailure : ::testing::TestPartResult::kSkip)
