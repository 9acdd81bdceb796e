// Windows, focus and synthesised input on the X desktop, with small Tk
// programs as the other applications.

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <thread>

#include "base/text.h"
#include "platform/linux/desktop_connection.h"
#include "platform/linux/linux_backend.h"
#include "platform/linux/x11_windows.h"
#include "prerequisite.h"
#include "x11_test_support.h"
// Last: Xlib's macros clash with the test framework.
#include "platform/linux/xlib.h"

namespace tessary::x11 {
namespace {

using namespace std::chrono_literals;
using tessary::testing::ChildProcess;
using tessary::testing::eventually;
using tessary::testing::kTkField;

class DesktopTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SKIP_OR_FAIL_UNLESS(tessary::testing::has_display()) << "needs an X display";
    auto b = LinuxBackend::create();
    ASSERT_TRUE(b) << b.error();
    backend = std::move(*b);
    p = backend->platform();
  }

  // Starts a Tk field window and returns its handle once it is in front.
  // Asks the window manager to activate `h` until it is seen in front.
  bool activated(platform::WindowHandle h) {
    return eventually(
        [&] {
          tessary::testing::run_output({"xdotool", "windowactivate", std::to_string(h)});
          return eventually([&] { return p.windows->foreground_window() == h; }, 2s);
        },
        15s);
  }

  platform::WindowHandle start_field(const std::string& cls, const std::string& title) {
    auto child = ChildProcess::start({"python3", "-c", kTkField, cls, title});
    EXPECT_TRUE(child);
    if (!child) return 0;
    children.push_back(std::move(*child));
    platform::WindowHandle found = 0;
    eventually(
        [&] {
          found = p.windows->foreground_window();
          return found != 0 && p.windows->class_name(found) == utf8_to_utf16(cls);
        },
        15s);
    return p.windows->class_name(found) == utf8_to_utf16(cls) ? found : 0;
  }

  void put_text(const std::string& text) {
    ASSERT_TRUE(p.clipboard->open());
    ASSERT_TRUE(p.clipboard->empty());
    auto block = utf8_to_utf16(text);
    std::vector<std::uint8_t> bytes;
    for (char16_t u : block) {
      bytes.push_back(static_cast<std::uint8_t>(u & 0xff));
      bytes.push_back(static_cast<std::uint8_t>(u >> 8));
    }
    bytes.insert(bytes.end(), {0, 0});
    ASSERT_TRUE(p.clipboard->set_data(platform::kFormatUnicodeText, bytes));
    ASSERT_TRUE(p.clipboard->close());
  }

  std::uint32_t type_ctrl_v() {
    const platform::KeyInput keys[] = {{platform::kVkControl, false},
                                       {platform::kVkV, false},
                                       {platform::kVkV, true},
                                       {platform::kVkControl, true}};
    return p.input->send_input(keys);
  }

  std::unique_ptr<LinuxBackend> backend;
  platform::Platform p;
  std::vector<ChildProcess> children;
};

enum class Route { ask_window_manager, attached_input };

class FocusHandBack : public DesktopTest, public ::testing::WithParamInterface<Route> {};

TEST_P(FocusHandBack, TargetComesBackAndReceivesCtrlV) {
  platform::WindowHandle target = start_field("Tessarytarget", "Paste Target \xC3\xA9");
  ASSERT_NE(target, 0u);
  EXPECT_EQ(p.windows->window_text(target), u"Paste Target \u00e9");
  ASSERT_TRUE(children.back().read_until("field:|", 15s));

  platform::WindowHandle other = start_field("Tessaryother", "Other");
  ASSERT_NE(other, 0u);
  ASSERT_NE(other, target);

  put_text("pasted \xE2\x9C\x93");
  if (GetParam() == Route::attached_input) {
    ASSERT_TRUE(p.windows->attach_thread_input(p.windows->current_thread_id(), 0, true));
  }
  // A busy window manager may answer after the call gave up; a success
  // claimed must be true at once.
  if (p.windows->set_foreground(target)) {
    EXPECT_EQ(p.windows->foreground_window(), target);
  }
  if (GetParam() == Route::attached_input) p.windows->attach_thread_input(p.windows->current_thread_id(), 0, false);
  ASSERT_TRUE(eventually([&] { return p.windows->foreground_window() == target; }, 15s));

  EXPECT_EQ(type_ctrl_v(), 4u);
  EXPECT_TRUE(children.front().read_until("field:pasted \xE2\x9C\x93|", 15s));
}

INSTANTIATE_TEST_SUITE_P(Routes, FocusHandBack, ::testing::Values(Route::ask_window_manager, Route::attached_input),
                         [](const auto& info) {
                           return info.param == Route::ask_window_manager ? "WindowManager" : "AttachedInput";
                         });

TEST_F(DesktopTest, MinimisedWindowIsRestored) {
  platform::WindowHandle target = start_field("Tessaryicon", "Minimised");
  ASSERT_NE(target, 0u);
  EXPECT_FALSE(p.windows->is_iconic(target));
  ASSERT_TRUE(tessary::testing::run_output({"xdotool", "windowminimize", std::to_string(target)}));
  ASSERT_TRUE(eventually([&] { return p.windows->is_iconic(target); }, 15s));

  EXPECT_TRUE(p.windows->restore(target));
  if (p.windows->set_foreground(target)) {
    EXPECT_EQ(p.windows->foreground_window(), target);
  }
  EXPECT_TRUE(eventually(
      [&] { return !p.windows->is_iconic(target) && p.windows->foreground_window() == target; }, 15s));
}

// For a moment after a minimise the window manager still names the window
// active: set here by marking the active window minimised behind its back.
// Named so is no sign that it came back.
TEST_F(DesktopTest, WindowNamedActiveWhileMinimisedIsNotInFront) {
  platform::WindowHandle target = start_field("Tessarystale", "Stale");
  ASSERT_NE(target, 0u);
  Display* d = XOpenDisplay(nullptr);
  ASSERT_NE(d, nullptr);
  const Atom wm_state = XInternAtom(d, "WM_STATE", False);
  const long iconic[2] = {IconicState, None};
  XChangeProperty(d, static_cast<Window>(target), wm_state, wm_state, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(iconic), 2);
  XSync(d, False);
  XCloseDisplay(d);
  ASSERT_TRUE(p.windows->is_iconic(target));
  ASSERT_EQ(p.windows->foreground_window(), target);

  EXPECT_FALSE(p.windows->set_foreground(target));
}

// A window made here, with the properties under test.
class OwnWindow {
 public:
  OwnWindow(const char* type, const char* res_class) {
    d_ = XOpenDisplay(nullptr);
    w_ = XCreateSimpleWindow(d_, DefaultRootWindow(d_), 0, 0, 50, 50, 0, 0, 0);
    if (type != nullptr) {
      long atom = static_cast<long>(XInternAtom(d_, type, False));
      XChangeProperty(d_, w_, XInternAtom(d_, "_NET_WM_WINDOW_TYPE", False), XA_ATOM, 32, PropModeReplace,
                      reinterpret_cast<unsigned char*>(&atom), 1);
    }
    long pid = getpid();
    XChangeProperty(d_, w_, XInternAtom(d_, "_NET_WM_PID", False), XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(&pid), 1);
    XClassHint hint{const_cast<char*>("own"), const_cast<char*>(res_class)};
    XSetClassHint(d_, w_, &hint);
    XSync(d_, False);
  }
  ~OwnWindow() {
    destroy();
    XCloseDisplay(d_);
  }
  platform::WindowHandle handle() const { return w_; }
  void destroy() {
    if (w_ == None) return;
    XDestroyWindow(d_, w_);
    XSync(d_, False);
    w_ = None;
  }

 private:
  Display* d_;
  Window w_;
};

// A mapped application window with its class and the pid it claims.
class AppWindow {
 public:
  AppWindow(const char* res_class, long pid) : pid_(static_cast<std::uint32_t>(pid)) {
    d_ = XOpenDisplay(nullptr);
    w_ = XCreateSimpleWindow(d_, DefaultRootWindow(d_), 0, 0, 120, 80, 0, 0, 0);
    XChangeProperty(d_, w_, XInternAtom(d_, "_NET_WM_PID", False), XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(&pid), 1);
    XClassHint hint{const_cast<char*>("app"), const_cast<char*>(res_class)};
    XSetClassHint(d_, w_, &hint);
    XMapWindow(d_, w_);
    XSync(d_, False);
  }
  ~AppWindow() { XCloseDisplay(d_); }
  platform::WindowHandle handle() const { return w_; }
  std::uint32_t pid() const { return pid_; }
  void set_class(const char* res_class) {
    XClassHint hint{const_cast<char*>("app"), const_cast<char*>(res_class)};
    XSetClassHint(d_, w_, &hint);
    XSync(d_, False);
  }

 private:
  Display* d_;
  Window w_;
  std::uint32_t pid_;
};

// Another client (the user, through the window manager) switches the window
// in front back and forth: what is in front, and its class and owner, follow
// every switch, and the facts of one window never show for the other.
TEST_F(DesktopTest, FrontWindowAndItsFactsFollowEverySwitch) {
  AppWindow first("Tessaryfirst", 4242);
  AppWindow second("Tessarysecond", 4343);
  auto expected_class = [&](platform::WindowHandle h) -> std::u16string {
    return h == first.handle() ? u"Tessaryfirst" : u"Tessarysecond";
  };
  for (const AppWindow* turn : {&first, &second, &first, &second}) {
    const platform::WindowHandle h = turn->handle();
    ASSERT_TRUE(eventually(
        [&] {
          tessary::testing::run_output({"xdotool", "windowactivate", std::to_string(h)});
          return eventually([&] { return p.windows->foreground_window() == h; }, 2s);
        },
        15s))
        << "window " << h << " never came to the front";
    EXPECT_EQ(p.windows->class_name(h), expected_class(h));
    EXPECT_EQ(p.windows->window_owner(h).process_id, turn->pid());
    // Asked as the watcher asks every tick; the window manager may have
    // moved on meanwhile, but the answers must belong together.
    const platform::WindowHandle front = p.windows->foreground_window();
    if (front == first.handle() || front == second.handle()) {
      EXPECT_EQ(p.windows->class_name(front), expected_class(front));
      EXPECT_EQ(p.windows->window_owner(front).process_id, front == first.handle() ? 4242u : 4343u);
    }
  }
}

// A window manager that has activated nothing since it started announces
// _NET_ACTIVE_WINDOW but has not set it (removing the property stands for
// that state): nothing is in front, and the first activation is noticed.
TEST_F(DesktopTest, NothingInFrontUntilTheWindowManagerActivatesAWindow) {
  ASSERT_TRUE(tessary::testing::run_output({"xprop", "-root", "-remove", "_NET_ACTIVE_WINDOW"}));
  EXPECT_TRUE(eventually([&] { return p.windows->foreground_window() == 0; }, 5s));
  AppWindow app("Tessaryfresh", 4545);
  const platform::WindowHandle h = app.handle();
  ASSERT_TRUE(activated(h))
      << "the activation was not noticed";
  EXPECT_EQ(p.windows->class_name(h), u"Tessaryfresh");
  // The window goes with the test: leave no id of it named active, which the
  // next client's first window would inherit.
  tessary::testing::run_output({"xprop", "-root", "-remove", "_NET_ACTIVE_WINDOW"});
}

// A window in front that settles its class only after it was named (as
// LibreOffice's do) is known by the class it settles on.
TEST_F(DesktopTest, TheClassOfTheWindowInFrontFollowsItsChanges) {
  AppWindow app("Tessaryearly", 4646);
  const platform::WindowHandle h = app.handle();
  ASSERT_TRUE(activated(h));
  ASSERT_EQ(p.windows->class_name(h), u"Tessaryearly");
  app.set_class("Tessarysettled");
  EXPECT_TRUE(eventually([&] { return p.windows->class_name(h) == u"Tessarysettled"; }, 5s))
      << "the first class read was kept";
  EXPECT_EQ(p.windows->foreground_window(), h);
}

TEST_F(DesktopTest, ClassOwnerAndDocks) {
  OwnWindow normal(nullptr, "Editorclass");
  OwnWindow dock("_NET_WM_WINDOW_TYPE_DOCK", "Panelclass");
  EXPECT_EQ(p.windows->class_name(normal.handle()), u"Editorclass");
  EXPECT_EQ(p.windows->class_name(dock.handle()), u"Shell_TrayWnd");
  EXPECT_EQ(p.windows->window_owner(normal.handle()).process_id, static_cast<std::uint32_t>(getpid()));
  EXPECT_EQ(p.windows->current_process_id(), static_cast<std::uint32_t>(getpid()));
}

TEST_F(DesktopTest, VanishedWindowFailsWithoutEndingTheProcess) {
  OwnWindow w(nullptr, "Gone");
  platform::WindowHandle h = w.handle();
  w.destroy();
  EXPECT_EQ(p.windows->class_name(h), u"");
  EXPECT_EQ(p.windows->window_text(h), u"");
  EXPECT_EQ(p.windows->window_owner(h).process_id, 0u);
  EXPECT_FALSE(p.windows->is_iconic(h));
  EXPECT_FALSE(p.windows->restore(h));
  EXPECT_FALSE(p.windows->set_foreground(h));
}

// The window manager never activates a window that is not mapped, so the
// activation waits its whole time; the shared connection stays free for the
// watcher's questions meanwhile.
TEST(SetForeground, WaitingForTheWindowManagerHoldsNoLock) {
  SKIP_OR_FAIL_UNLESS(tessary::testing::has_display()) << "needs an X display";
  auto connection = DesktopConnection::open();
  ASSERT_TRUE(connection) << connection.error();
  std::shared_ptr<DesktopConnection> shared(std::move(*connection));
  // A window manager just started may not have announced its hints yet.
  SKIP_OR_FAIL_UNLESS(eventually([&] {
    auto lock = shared->lock();
    return shared->wm_supports("_NET_ACTIVE_WINDOW");
  })) << "needs a window manager";
  X11Windows windows(shared, 5s);
  OwnWindow unmapped(nullptr, "Neverfront");
  std::atomic<bool> waiting{true};
  std::thread activation([&] {
    EXPECT_FALSE(windows.set_foreground(unmapped.handle()));
    waiting = false;
  });
  // Give it time to send its request and start waiting.
  std::this_thread::sleep_for(300ms);
  ASSERT_TRUE(waiting) << "the activation ended early; nothing shows here";
  windows.foreground_window();
  EXPECT_EQ(windows.class_name(unmapped.handle()), u"Neverfront");
  EXPECT_TRUE(waiting) << "the other calls waited for the activation to end";
  activation.join();
}

TEST_F(DesktopTest, KeyStateSeesSynthesisedKeys) {
  const platform::KeyInput down[] = {{platform::kVkLShift, false}};
  const platform::KeyInput up[] = {{platform::kVkLShift, true}};
  ASSERT_EQ(p.input->send_input(down), 1u);
  EXPECT_TRUE(p.input->is_key_down(platform::kVkLShift));
  EXPECT_TRUE(p.input->is_key_down(platform::kVkShift));
  EXPECT_FALSE(p.input->is_key_down(platform::kVkRShift));
  ASSERT_EQ(p.input->send_input(up), 1u);
  EXPECT_FALSE(p.input->is_key_down(platform::kVkLShift));
}

TEST_F(DesktopTest, UnmappableKeyStopsTheBatch) {
  const platform::KeyInput keys[] = {{platform::kVkLShift, false}, {0xFF, false}, {platform::kVkLShift, true}};
  EXPECT_EQ(p.input->send_input(keys), 1u);
  const platform::KeyInput release[] = {{platform::kVkLShift, true}};
  p.input->send_input(release);
}

}  // namespace
}  // namespace tessary::x11
