// Alone in its program: the log path can be set once per process.
#include <unistd.h>

#include <algorithm>

#include <gtest/gtest.h>

#include "setup_fixture.h"

namespace tessary {
namespace {

using testing_support::SetupTest;

TEST_F(SetupTest, StartedLineOpensTheLogFile) {
  ::testing::internal::CaptureStderr();
  ASSERT_TRUE(run_setup());
  const std::string err = ::testing::internal::GetCapturedStderr();
  const std::string line = "started pid=" + std::to_string(::getpid()) + " accessibility_trusted=true post_events=true";
  EXPECT_NE(err.find("tessary: " + line + "\n"), std::string::npos);
  const std::string log = read_file(app_dir() / "tessary.log");
  // One line: "<seconds> <message>".
  ASSERT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log;
  EXPECT_NE(log.find(" " + line + "\n"), std::string::npos) << log;
}

}  // namespace
}  // namespace tessary
