// The real program on a virtual desktop (scripts/desktop.sh), with a
// throw-away home and XDG folders.
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::string run(const std::string& command) {
  std::string out;
  FILE* p = ::popen(command.c_str(), "r");
  if (!p) return out;
  char buf[4096];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  ::pclose(p);
  return out;
}

std::string read_file(const fs::path& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

template <typename F>
bool eventually(F condition, std::chrono::milliseconds limit = 20s) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < end) {
    if (condition()) return true;
    std::this_thread::sleep_for(50ms);
  }
  return condition();
}

class ProgramTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs an X display (scripts/desktop.sh)";
    root_ = fs::path(::testing::TempDir()) / ("tessary-e2e-" + std::to_string(::getpid()));
    fs::remove_all(root_);
    for (const char* d : {"home", "data", "config", "run"}) fs::create_directories(root_ / d);
    fs::permissions(root_ / "run", fs::perms::owner_all, fs::perm_options::replace);
    ::setenv("HOME", (root_ / "home").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (root_ / "data").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (root_ / "config").c_str(), 1);
    ::setenv("XDG_RUNTIME_DIR", (root_ / "run").c_str(), 1);
  }

  void TearDown() override {
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      int status = 0;
      ::waitpid(pid_, &status, 0);
    }
    if (!root_.empty()) fs::remove_all(root_);
  }

  fs::path app_dir() const { return root_ / "data" / "com.morwick.tessary"; }

  pid_t spawn_program() {
    const fs::path err = root_ / ("stderr-" + std::to_string(++launches_));
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    char* argv[] = {const_cast<char*>(TESSARY_BIN), nullptr};
    pid_t pid = 0;
    const int rc = ::posix_spawn(&pid, TESSARY_BIN, &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    EXPECT_EQ(rc, 0);
    return pid;
  }

  // Starts the first instance and waits for its setup to finish.
  void start() {
    pid_ = spawn_program();
    ASSERT_TRUE(eventually([&] { return read_file(app_dir() / "tessary.log").find("started pid=") != std::string::npos; }))
        << "no start line; stderr: " << read_file(root_ / "stderr-1");
    ASSERT_TRUE(eventually([&] { return !panel_window().empty() && !tray_window().empty(); }));
  }

  // Waits for the process to end; its exit code, or -1.
  int wait_exit(pid_t pid) {
    int status = 0;
    bool ended = eventually([&] { return ::waitpid(pid, &status, WNOHANG) == pid; });
    if (pid == pid_ && ended) pid_ = -1;
    if (!ended || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
  }

  // The program's window titled "Tessary" (GTK's leader window is titled "tessary").
  // A search over every window fails as a whole when one of them goes away
  // meanwhile (the web view starts after the setup): asked again then.
  std::string panel_window() {
    std::string found;
    eventually(
        [&] {
          std::istringstream ids(run("xdotool search --classname '^tessary$' 2>/dev/null"));
          for (std::string id; std::getline(ids, id);) {
            if (run("xdotool getwindowname " + id + " 2>/dev/null") == "Tessary\n" && !embedded(id)) found = id;
          }
          return !found.empty();
        },
        3s);
    return found;
  }
  bool embedded(const std::string& window) {
    return run("xprop -id " + window + " _XEMBED_INFO 2>/dev/null").find("_XEMBED_INFO(_XEMBED_INFO)") !=
           std::string::npos;
  }
  // The tray icon: the program's XEmbed client.
  std::string tray_window() {
    std::istringstream ids(run("xdotool search --classname '^tessary$' 2>/dev/null"));
    for (std::string id; std::getline(ids, id);) {
      if (embedded(id)) return id;
    }
    return {};
  }
  std::string info(const std::string& window) { return run("xwininfo -id " + window + " 2>/dev/null"); }
  bool viewable(const std::string& window) { return info(window).find("Map State: IsViewable") != std::string::npos; }

  bool menu_visible() {
    std::istringstream ids(run("xdotool search --onlyvisible --classname '^tessary$' 2>/dev/null"));
    for (std::string id; std::getline(ids, id);) {
      if (run("xprop -id " + id + " _NET_WM_WINDOW_TYPE").find("_NET_WM_WINDOW_TYPE_POPUP_MENU") != std::string::npos)
        return true;
    }
    return false;
  }

  // Opens the tray menu with a click and picks an item with `keys`, until
  // `done` holds. A loaded machine can map the menu before it has taken the
  // keyboard, and then the keys go elsewhere: the menu is closed and opened
  // again rather than waited on blindly.
  bool pick_from_tray_menu(const std::string& keys, const std::function<bool()>& done) {
    // Looked up until embedded: GTK may replace the icon's first window.
    std::string tray;
    if (!eventually([&] { return viewable(tray = tray_window()); })) return false;
    for (int attempt = 0; attempt < 4; ++attempt) {
      run("xdotool mousemove --window " + tray + " 8 8 click 1");
      if (!eventually([&] { return menu_visible(); })) continue;
      std::this_thread::sleep_for(500ms);
      run("xdotool key " + keys);
      if (eventually(done, 10s)) return true;
      run("xdotool key Escape");
    }
    return false;
  }

  fs::path root_;
  pid_t pid_ = -1;
  int launches_ = 0;
};

TEST_F(ProgramTest, StartsHiddenWithItsFolderDatabaseLogAndTrayIcon) {
  start();
  EXPECT_TRUE(fs::is_regular_file(app_dir() / "history.sqlite"));
  EXPECT_TRUE(fs::is_directory(app_dir() / "images"));
  EXPECT_TRUE(fs::is_directory(app_dir() / "icons"));
  EXPECT_NE(read_file(app_dir() / "tessary.log")
                .find("started pid=" + std::to_string(pid_) + " accessibility_trusted=true post_events=true"),
            std::string::npos);
  const std::string panel = panel_window();
  EXPECT_NE(info(panel).find("Map State: IsUnMapped"), std::string::npos);
  EXPECT_NE(run("xprop -id " + panel + " _NET_WM_WINDOW_TYPE").find("_NET_WM_WINDOW_TYPE_UTILITY"), std::string::npos);
  // Embedded in the tray host: the icon is mapped inside it.
  EXPECT_TRUE(eventually([&] { return viewable(tray_window()); }));
}

TEST_F(ProgramTest, ShortcutShowsThePanelAtItsSizeAndHidesItAgain) {
  start();
  const std::string panel = panel_window();
  run("xdotool key ctrl+shift+v");
  ASSERT_TRUE(eventually([&] { return viewable(panel); }));
  EXPECT_TRUE(eventually([&] { return info(panel).find("Width: 820") != std::string::npos; })) << info(panel);
  EXPECT_NE(info(panel).find("Height: 540"), std::string::npos);
  EXPECT_TRUE(eventually([&] { return run("xprop -root _NET_ACTIVE_WINDOW").find(run("printf '0x%x' " + panel)) != std::string::npos; }));
  run("xdotool key ctrl+shift+v");
  EXPECT_TRUE(eventually([&] { return !viewable(panel); }));
  EXPECT_NE(read_file(app_dir() / "tessary.log").find("toggle panel visible=true"), std::string::npos);
}

TEST_F(ProgramTest, SecondLaunchExitsWithZeroAndTogglesThePanel) {
  start();
  const std::string panel = panel_window();
  EXPECT_EQ(wait_exit(spawn_program()), 0);
  EXPECT_TRUE(eventually([&] { return viewable(panel); }));
  EXPECT_EQ(wait_exit(spawn_program()), 0);
  EXPECT_TRUE(eventually([&] { return !viewable(panel); }));
  // Still one instance: one start line.
  const std::string log = read_file(app_dir() / "tessary.log");
  EXPECT_EQ(log.find("started pid="), log.rfind("started pid="));
}

TEST_F(ProgramTest, SettingsFromTheTrayMenuOpensTheSettingsWindowOnce) {
  start();
  for (int opening = 0; opening < 2; ++opening) {
    SCOPED_TRACE(opening);
    // "Open Tessary", then "Settings…".
    ASSERT_TRUE(pick_from_tray_menu("Down Down Return", [&] {
      return !menu_visible() && !run("xdotool search --onlyvisible --name '^Tessary Settings$' 2>/dev/null").empty();
    }));
  }
  const std::string ids = run("xdotool search --name '^Tessary Settings$' 2>/dev/null");
  ASSERT_EQ(std::count(ids.begin(), ids.end(), '\n'), 1) << ids;
  EXPECT_NE(info(ids.substr(0, ids.find('\n'))).find("Width: 680"), std::string::npos);
  EXPECT_FALSE(viewable(panel_window()));
}

// The watchers keep running on their threads until the process ends; a quit
// that tore down what they use aborted about every second time, so it is
// done several times over.
TEST_F(ProgramTest, QuitFromTheTrayMenuExitsWithZero) {
  for (int quit = 1; quit <= 6; ++quit) {
    SCOPED_TRACE(quit);
    fs::remove(app_dir() / "tessary.log");
    start();
    int status = 0;
    // The last item is "Quit Tessary".
    ASSERT_TRUE(pick_from_tray_menu("Up Return", [&] { return ::waitpid(pid_, &status, WNOHANG) == pid_; }));
    pid_ = -1;
    ASSERT_TRUE(WIFEXITED(status)) << "status " << status << "; stderr: "
                                   << read_file(root_ / ("stderr-" + std::to_string(launches_)));
    EXPECT_EQ(WEXITSTATUS(status), 0);
  }
}

}  // namespace
