// The clipboard interface on X11 beyond the shared contract: what it asks
// of the current owner and when.

#include <gtest/gtest.h>

#include "clipboard/read_clipboard.h"
#include "clipboard/write_clipboard.h"
#include "platform/linux/linux_backend.h"
#include "x11_test_support.h"
// Last: Xlib's macros clash with the test framework.
#include "platform/linux/xlib.h"
#include "prerequisite.h"

namespace tessary {
namespace {

using namespace std::chrono_literals;

// Owns the clipboard and never answers; counts the requests it gets.
class SilentOwner {
 public:
  SilentOwner() {
    display_ = XOpenDisplay(nullptr);
    Window w = XCreateSimpleWindow(display_, DefaultRootWindow(display_), 0, 0, 1, 1, 0, 0, 0);
    XSetSelectionOwner(display_, XInternAtom(display_, "CLIPBOARD", False), w, CurrentTime);
    XSync(display_, False);
  }
  ~SilentOwner() { XCloseDisplay(display_); }
  int requests() {
    int n = 0;
    XSync(display_, False);
    while (XPending(display_)) {
      XEvent ev;
      XNextEvent(display_, &ev);
      if (ev.type == SelectionRequest) ++n;
    }
    return n;
  }

 private:
  Display* display_;
};

class X11ClipboardTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SKIP_OR_FAIL_UNLESS(tessary::testing::has_display()) << "needs an X display";
    auto b = x11::LinuxBackend::create();
    ASSERT_TRUE(b) << b.error();
    backend = std::move(*b);
    p = backend->platform();
  }
  std::unique_ptr<x11::LinuxBackend> backend;
  platform::Platform p;
};

// Also: the owner's change is still unread by our side when we take over,
// and arriving late it must not make us forget what we offer.
TEST_F(X11ClipboardTest, WritingAsksNothingOfTheOwner) {
  SilentOwner silent;
  ASSERT_TRUE(write_clipboard(*p.clipboard, *p.sleeper, "mine", std::nullopt, std::nullopt));
  EXPECT_EQ(silent.requests(), 0);
  auto got = tessary::testing::xclip_paste("UTF8_STRING");
  ASSERT_TRUE(got);
  EXPECT_EQ(*got, "mine");
}

TEST_F(X11ClipboardTest, OwnerThatNeverAnswersReadsAsEmpty) {
  const auto before = p.clipboard->sequence_number();
  SilentOwner silent;
  // Read once the change is seen, as the watcher does: a read that the
  // change overtakes is dropped before it asks anything.
  ASSERT_TRUE(tessary::testing::eventually([&] { return p.clipboard->sequence_number() != before; }));
  auto reading = read_clipboard(*p.clipboard, *p.sleeper);
  EXPECT_FALSE(reading.excluded);
  EXPECT_EQ(reading.contents, ClipboardContents{});
  // One question (the target list), asked once for the whole reading.
  EXPECT_EQ(silent.requests(), 1);
}

// A copy that lists the password managers' hint is theirs, whatever the hint
// holds and whether or not it is sent: it is left alone, its text never asked
// for. The same owner without the hint is read as usual.
TEST_F(X11ClipboardTest, ListedPasswordHintExcludesTheCopy) {
  struct Case {
    const char* name;
    std::vector<std::string> args;  // of the hostile owner
    bool excluded;
  } cases[] = {
      {"Secret", {"hint", "e2e-pw", "secret"}, true},
      {"Refused", {"hint", "e2e-pw"}, true},
      {"OtherValue", {"hint", "e2e-pw", "public"}, true},
      {"NoHint", {"bogus-targets", "0"}, false},
  };
  for (const auto& c : cases) {
    const auto before = p.clipboard->sequence_number();
    std::vector<std::string> argv = {TESSARY_HOSTILE_OWNER};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    auto owner = tessary::testing::ChildProcess::start(argv);
    ASSERT_TRUE(owner);
    ASSERT_TRUE(owner->read_until("owned", 10s)) << c.name;
    ASSERT_TRUE(tessary::testing::eventually([&] { return p.clipboard->sequence_number() != before; })) << c.name;

    auto reading = read_clipboard(*p.clipboard, *p.sleeper);
    EXPECT_EQ(reading.excluded, c.excluded) << c.name;
    owner->kill_now();
    // Its going counted before the next case looks for the next owner's change.
    ASSERT_TRUE(tessary::testing::eventually([&] {
      return p.clipboard->latest_change().kind == platform::ClipboardChange::Kind::owner_gone;
    })) << c.name;
    const bool text_asked = owner->read_output(5s).find("asked UTF8_STRING") != std::string::npos;
    EXPECT_EQ(text_asked, !c.excluded) << c.name;
  }
}

}  // namespace
}  // namespace tessary
