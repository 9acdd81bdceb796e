// The web views draw in software, so the program's own process has no use
// for the system's GL driver; with Mesa, loading it maps LLVM and the
// rasteriser, some 30 MiB that a resting program would carry all day. The
// web process needs EGL and keeps it: that is where a driver shows up.

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "prerequisite.h"
#include "session.h"
#include "x_probe.h"

namespace tessary::e2e {
namespace {

// The GL driver files a process has mapped: Mesa's DRI drivers, LLVM and the
// EGL and GLX vendor libraries of libglvnd.
std::string gl_drivers_of(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/maps");
  std::string found;
  for (std::string line; std::getline(in, line);) {
    const auto slash = line.find('/');
    if (slash == std::string::npos) continue;
    const std::string path = line.substr(slash);
    const bool driver = path.find("/dri/") != std::string::npos || path.find("libLLVM") != std::string::npos ||
                        path.find("libEGL_") != std::string::npos || path.find("libGLX_") != std::string::npos;
    if (driver && found.find(path) == std::string::npos) found += path + "\n";
  }
  return found;
}

pid_t web_process_of(pid_t pid) {
  for (pid_t child : descendants_of(pid))
    if (process_name(child).rfind("WebKitWebProces", 0) == 0) return child;
  return 0;
}

TEST(GlDrivers, StayOutOfTheProgramWhileItsPageIsShown) {
  SKIP_OR_FAIL_UNLESS(testing::has_display()) << "needs an X display (run under scripts/desktop.sh)";
  SKIP_OR_FAIL_UNLESS(!Session::program().empty()) << "the tessary program target is not built yet";
  Session session;
  ASSERT_NO_FATAL_FAILURE(start_program(session));
  pid_t web = 0;
  ASSERT_TRUE(eventually([&] { return (web = web_process_of(session.pid())) != 0; }, 60s)) << "no web process";
  auto second = session.other_app({Session::program()});
  ASSERT_TRUE(second);
  EXPECT_TRUE(second->wait(30s).has_value());
  ASSERT_TRUE(eventually([&] { return visible_top_levels(session.pid()) > 0; }, 30s)) << "the panel did not show";

  // The web process draws the page with a driver of its own; without one on
  // this machine there is nothing to keep out.
  SKIP_OR_FAIL_UNLESS(eventually([&] { return !gl_drivers_of(web).empty(); }, 30s))
      << "no GL driver is loaded by the web process on this machine";
  EXPECT_EQ(gl_drivers_of(session.pid()), "");
  EXPECT_TRUE(session.running());
}

}  // namespace
}  // namespace tessary::e2e
