// An X error comes in with the next reply, whatever the caller is doing by
// then: each trap gets the errors of the calls made while it lives, and
// those only.

#include <gtest/gtest.h>
// After gtest: Xlib's macros (None, Bool) would rename gtest's own names.
#include "platform/linux/x11_errors.h"

#include "child_process.h"
#include "prerequisite.h"

namespace tessary::x11 {
namespace {

class X11Errors : public ::testing::Test {
 protected:
  void SetUp() override {
    SKIP_OR_FAIL_UNLESS(tessary::testing::has_display()) << "needs an X display";
    display_ = XOpenDisplay(nullptr);
    ASSERT_NE(display_, nullptr);
    adopt_display(display_);
    gone_ = XCreateSimpleWindow(display_, DefaultRootWindow(display_), 0, 0, 1, 1, 0, 0, 0);
    XDestroyWindow(display_, gone_);
    XSync(display_, False);
  }
  void TearDown() override {
    if (display_ == nullptr) return;
    release_display(display_);
    XCloseDisplay(display_);
  }

  // Sent, not waited for: its error is still on its way.
  void tell_the_window_gone() {
    XEvent ev{};
    ev.xclient.type = ClientMessage;
    ev.xclient.window = gone_;
    ev.xclient.format = 32;
    XSendEvent(display_, gone_, False, NoEventMask, &ev);
    XFlush(display_);
  }

  bool root_is_there() {
    XWindowAttributes attrs{};
    return XGetWindowAttributes(display_, DefaultRootWindow(display_), &attrs) != 0;
  }

  Display* display_ = nullptr;
  Window gone_ = 0;
};

TEST_F(X11Errors, AnEarlierCallsErrorDoesNotFailALaterTrap) {
  {
    ErrorTrap earlier(display_);
    tell_the_window_gone();
  }
  ErrorTrap later(display_);
  ASSERT_TRUE(root_is_there());
  EXPECT_FALSE(later.caught());
  EXPECT_FALSE(later.failed());
}

TEST_F(X11Errors, AnErrorThatComesUnderAnInnerTrapIsTheOuterOnes) {
  ErrorTrap outer(display_);
  tell_the_window_gone();
  {
    ErrorTrap inner(display_);
    ASSERT_TRUE(root_is_there());
    EXPECT_FALSE(inner.failed());
  }
  EXPECT_TRUE(outer.failed());
}

}  // namespace
}  // namespace tessary::x11
