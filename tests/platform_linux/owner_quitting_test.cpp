// A copy set aside as the engine's standby goes on the clipboard the moment
// the program holding it quits, whichever way it quits: its window or
// connection going, or, once it handed its copy over, a clear followed by
// its going (GTK 3's exit path, GIMP's among them). A clear that is not part
// of quitting, and a hand-over that someone else asks for, change nothing.
//
// The windows of time are set per case: those a case stays within are far
// longer than any step could take, and those it passes are waited out from
// a moment the engine is known to have passed.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "platform/linux/selection_engine.h"
#include "platform/linux/x11_errors.h"
#include "platform/linux/xlib.h"
#include "prerequisite.h"
#include "x11_test_support.h"

namespace tessary::x11 {
namespace {

using namespace std::chrono_literals;
using tessary::testing::eventually;
using tessary::testing::xclip_paste;

Offer offer_of(const std::string& target, const std::string& data) {
  return Offer{{target, OfferedData{"", std::make_shared<const OfferBuffer>(data.begin(), data.end()), {}}}};
}

// A program on a connection of its own that owns the clipboard and quits
// the ways programs do.
class Program {
 public:
  Program() {
    display_ = XOpenDisplay(nullptr);
    window_ = XCreateSimpleWindow(display_, DefaultRootWindow(display_), 0, 0, 1, 1, 0, 0, 0);
    XSync(display_, False);
  }
  ~Program() { quit(); }
  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;

  Window window() const { return window_; }
  void own(const char* selection) {
    XSetSelectionOwner(display_, atom(selection), window_, CurrentTime);
    XSync(display_, False);
  }
  // As GTK 3 clears a clipboard it believes it holds: owner None, now.
  void clear_clipboard() {
    XSetSelectionOwner(display_, atom("CLIPBOARD"), None, CurrentTime);
    XSync(display_, False);
  }
  // A hand-over request naming `requestor` (its own window, or another's).
  void ask_handover(Window requestor) {
    XConvertSelection(display_, atom("CLIPBOARD_MANAGER"), atom("SAVE_TARGETS"), atom("HANDOVER"), requestor,
                      CurrentTime);
    XFlush(display_);
  }
  // Asks the keeper for its TARGETS and waits for the answer: it comes once
  // the keeper took in every event the server sent it before the request.
  bool heard_from_manager() {
    XConvertSelection(display_, atom("CLIPBOARD_MANAGER"), atom("TARGETS"), atom("ASKED"), window_, CurrentTime);
    XFlush(display_);
    return eventually([&] {
      while (XPending(display_)) {
        XEvent ev;
        XNextEvent(display_, &ev);
        if (ev.type == SelectionNotify) return true;
      }
      return false;
    }, 10s);
  }
  void drop(const char* selection) {
    XSetSelectionOwner(display_, atom(selection), None, CurrentTime);
    XSync(display_, False);
  }
  void quit() {
    if (display_ == nullptr) return;
    XCloseDisplay(display_);
    display_ = nullptr;
  }

 private:
  Atom atom(const char* name) { return XInternAtom(display_, name, False); }
  Display* display_ = nullptr;
  Window window_ = None;
};

bool window_exists(Window window) {
  Display* d = XOpenDisplay(nullptr);
  bool there = false;
  {
    ErrorTrap trap(d);
    XWindowAttributes attributes;
    there = XGetWindowAttributes(d, window, &attributes) != 0 && !trap.caught();
  }
  XCloseDisplay(d);
  return there;
}

Window owner_of(const char* selection) {
  Display* d = XOpenDisplay(nullptr);
  const Window w = XGetSelectionOwner(d, XInternAtom(d, selection, False));
  XCloseDisplay(d);
  return w;
}

class OwnerQuitting : public ::testing::Test {
 protected:
  void SetUp() override {
    SKIP_OR_FAIL_UNLESS(tessary::testing::has_display()) << "needs an X display";
    ASSERT_NO_FATAL_FAILURE(start(60s, 60s));
  }

  // `quit` and `handover_clear` as in EngineTimeouts.
  void start(std::chrono::milliseconds quit, std::chrono::milliseconds handover_clear) {
    engine.reset();
    EngineTimeouts timeouts;
    timeouts.handover = 30s;  // nothing here waits for a refusal
    timeouts.quit = quit;
    timeouts.handover_clear = handover_clear;
    auto e = SelectionEngine::start(nullptr, timeouts);
    ASSERT_TRUE(e) << e.error();
    engine = std::move(*e);
    ASSERT_TRUE(eventually([] { return owner_of("CLIPBOARD_MANAGER") != None; }, 10s));
  }

  // The program clears the clipboard; once it returns, the engine has
  // counted the clear, and with it started the quit window.
  void cleared(Program& program) {
    const auto before = engine->change_count();
    program.clear_clipboard();
    ASSERT_TRUE(eventually([&] { return engine->change_count() > before; }, 10s));
  }

  // `program` takes the clipboard and its copy is set aside.
  void copied_and_set_aside(Program& program) {
    const auto before = engine->change_count();
    program.own("CLIPBOARD");
    ASSERT_TRUE(eventually([&] { return engine->change_count() > before; }));
    ASSERT_TRUE(engine->stand_by(offer_of("UTF8_STRING", "kept copy"), engine->change_count()));
  }
  // `asker` hands the copy of `owner` over and hears back; once it
  // returns, the engine has seen the hand-over end.
  void handed_over(Program& owner, Program& asker) {
    asker.ask_handover(owner.window());
    ASSERT_TRUE(eventually([&] { return engine->handover_request().has_value(); }, 10s));
    engine->answer_handover(*engine->handover_request(), true);
    ASSERT_TRUE(eventually([&] { return !engine->handover_request().has_value(); }, 10s));
  }
  void handed_over(Program& program) { handed_over(program, program); }
  bool served() {
    return eventually([] { return xclip_paste("UTF8_STRING") == "kept copy"; }, 10s);
  }
  // `program` quits, and the engine, once it has taken its going in, holds
  // nothing.
  bool quits_unserved(Program& program) {
    const Window window = program.window();
    program.quit();
    // Gone on the server: the events of its going are on their way to the
    // engine ahead of anything asked from now on.
    if (!eventually([&] { return !window_exists(window); }, 10s)) return false;
    Program marker;
    if (!marker.heard_from_manager()) return false;
    // A job runs after the pass that took those events in, a standby's
    // landing included.
    const auto targets = engine->targets();
    if (!targets) return false;
    return !engine->owned() && std::find(targets->begin(), targets->end(), "UTF8_STRING") == targets->end();
  }

  std::unique_ptr<SelectionEngine> engine;
};

struct QuitCase {
  const char* name;
  bool hands_over;
  bool clears;
  // Whether the program runs on past the quit window after its clear.
  bool runs_on;
  bool served;
};

void PrintTo(const QuitCase& c, std::ostream* os) { *os << c.name; }

class QuitPaths : public OwnerQuitting, public ::testing::WithParamInterface<QuitCase> {};

TEST_P(QuitPaths, TheStandbyLandsOnlyWhenTheOwnerQuits) {
  const QuitCase& c = GetParam();
  constexpr auto window = 300ms;
  if (c.runs_on) {
    ASSERT_NO_FATAL_FAILURE(start(window, 60s));
  }
  Program program;
  ASSERT_NO_FATAL_FAILURE(copied_and_set_aside(program));
  if (c.hands_over) {
    ASSERT_NO_FATAL_FAILURE(handed_over(program));
  }
  // Answering keeps the program the owner: it still serves its own formats.
  EXPECT_EQ(owner_of("CLIPBOARD"), program.window());
  EXPECT_FALSE(engine->owned());
  if (c.clears) {
    ASSERT_NO_FATAL_FAILURE(cleared(program));
  }
  if (c.runs_on) std::this_thread::sleep_for(window);
  if (c.served) {
    program.quit();
    EXPECT_TRUE(served());
    // By the engine alone, at the owner's going: nothing here looks again.
    EXPECT_TRUE(engine->last_change().kept);
  } else {
    EXPECT_TRUE(quits_unserved(program));
    EXPECT_EQ(xclip_paste("UTF8_STRING"), std::nullopt);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, QuitPaths,
    ::testing::Values(QuitCase{"goes", false, false, false, true},
                      QuitCase{"hands_over_and_goes", true, false, false, true},
                      // GTK 3's exit after a hand-over: GIMP's Discard, GIMP 3's every quit.
                      QuitCase{"hands_over_clears_and_goes", true, true, false, true},
                      // A password manager clearing as it quits: it handed nothing over.
                      QuitCase{"clears_and_goes", false, true, false, false},
                      // Cleared on purpose while it ran on: gone long after.
                      QuitCase{"hands_over_clears_and_runs_on", true, true, true, false}),
    [](const ::testing::TestParamInfo<QuitCase>& info) { return std::string(info.param.name); });

// Anyone can send a hand-over naming the owner's window: it makes the
// engine read, nothing more. The owner keeps the clipboard; it is served
// again only if the owner really quits.
TEST_F(OwnerQuitting, ASpoofedHandOverTakesNothingFromARunningOwner) {
  Program owner, stranger;
  ASSERT_NO_FATAL_FAILURE(copied_and_set_aside(owner));
  stranger.ask_handover(owner.window());
  ASSERT_TRUE(eventually([&] { return engine->handover_request().has_value(); }, 10s));
  engine->answer_handover(*engine->handover_request(), true);
  ASSERT_TRUE(eventually([&] { return !engine->handover_request().has_value(); }, 10s));
  // Answered, and taken in by the engine before the marker's request.
  Program marker;
  ASSERT_TRUE(marker.heard_from_manager());
  EXPECT_FALSE(engine->owned());
  EXPECT_EQ(owner_of("CLIPBOARD"), owner.window());
  owner.quit();
  EXPECT_TRUE(served());
}

// X11 cannot tell who asks for a hand-over: a stranger's, naming the owner,
// counts as the owner's own while the owner's clear follows it closely, as
// GTK's does. Past that, the owner's clear and going leave the clipboard
// empty, as any clear of a running program does.
TEST_F(OwnerQuitting, AStrangersHandOverGoesStaleBeforeTheOwnersClear) {
  constexpr auto window = 300ms;
  ASSERT_NO_FATAL_FAILURE(start(60s, window));
  Program owner, stranger;
  ASSERT_NO_FATAL_FAILURE(copied_and_set_aside(owner));
  ASSERT_NO_FATAL_FAILURE(handed_over(owner, stranger));
  std::this_thread::sleep_for(window);
  ASSERT_NO_FATAL_FAILURE(cleared(owner));
  EXPECT_TRUE(quits_unserved(owner));
  EXPECT_EQ(xclip_paste("UTF8_STRING"), std::nullopt);
}

// A desktop's settings daemon holds CLIPBOARD_MANAGER: it takes the
// clipboard from a program that hands it over, and GTK 3 then clears it as
// it quits. The program's copy is served again all the same.
TEST_F(OwnerQuitting, ACopyTakenByAnotherManagerAndClearedIsServedWhenTheProgramGoes) {
  Program daemon;
  daemon.own("CLIPBOARD_MANAGER");
  ASSERT_TRUE(eventually([&] { return owner_of("CLIPBOARD_MANAGER") == daemon.window(); }));
  Program program;
  ASSERT_NO_FATAL_FAILURE(copied_and_set_aside(program));
  // The daemon answers the hand-over by taking the clipboard itself.
  const auto before = engine->change_count();
  daemon.own("CLIPBOARD");
  ASSERT_TRUE(eventually([&] { return engine->change_count() > before; }));
  program.clear_clipboard();
  program.quit();
  EXPECT_TRUE(served());
  daemon.drop("CLIPBOARD_MANAGER");
}

}  // namespace
}  // namespace tessary::x11
