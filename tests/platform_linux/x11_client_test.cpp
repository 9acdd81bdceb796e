// Windows are told apart by the client that made them: two windows of one
// connection are one program, another connection's are another, and the
// program is named by its process.

#include <gtest/gtest.h>
#include <unistd.h>
// After gtest: Xlib's macros (None, Bool) would rename gtest's own names.
#include "platform/linux/x11_client.h"

#include <fstream>

#include "prerequisite.h"
#include "x11_test_support.h"

namespace tessary::x11 {
namespace {

Window new_window(Display* d) {
  const Window w = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 1, 1, 0, 0, 0);
  XSync(d, False);
  return w;
}

TEST(X11Client, WindowsAreKnownByTheirClientAndItsProcess) {
  SKIP_OR_FAIL_UNLESS(tessary::testing::has_display()) << "needs an X display";
  Display* mine = XOpenDisplay(nullptr);
  Display* other = XOpenDisplay(nullptr);
  ASSERT_TRUE(mine && other);
  const Window a = new_window(mine), b = new_window(mine), c = new_window(other);

  const auto base = client_of(mine, a);
  ASSERT_TRUE(base) << "the server did not tell the client of a window";
  EXPECT_EQ(client_of(other, b), base);
  EXPECT_NE(client_of(mine, c), base);
  EXPECT_EQ(client_pid(mine, c), getpid());

  std::ifstream comm("/proc/self/comm");
  std::string name;
  std::getline(comm, name);
  EXPECT_EQ(client_program(mine, a), name);
  EXPECT_NE(describe_client(mine, a).find(name), std::string::npos);

  // Once its client is gone, nothing is known of the window.
  XCloseDisplay(other);
  EXPECT_FALSE(client_of(mine, c));
  EXPECT_EQ(describe_client(mine, c).rfind("window 0x", 0), 0u);
  XCloseDisplay(mine);
}

}  // namespace
}  // namespace tessary::x11
