// The real program on a virtual desktop (scripts/desktop.sh), with a
// throw-away home and XDG folders.
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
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

#include <gio/gio.h>
#include <gtest/gtest.h>

#include "other_user.h"
#include "prerequisite.h"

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
    SKIP_OR_FAIL_UNLESS(std::getenv("DISPLAY")) << "needs an X display (scripts/desktop.sh)";
    root_ = fs::path(::testing::TempDir()) / ("tessary-e2e-" + std::to_string(::getpid()));
    fs::remove_all(root_);
    for (const char* d : {"home", "data", "config", "cache", "run"}) fs::create_directories(root_ / d);
    fs::permissions(root_ / "run", fs::perms::owner_all, fs::perm_options::replace);
    ::setenv("HOME", (root_ / "home").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (root_ / "data").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (root_ / "config").c_str(), 1);
    ::setenv("XDG_CACHE_HOME", (root_ / "cache").c_str(), 1);
    ::setenv("XDG_RUNTIME_DIR", (root_ / "run").c_str(), 1);
    // No session bus unless a test brings its own: the XEmbed icon.
    ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
  }

  void TearDown() override {
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      int status = 0;
      ::waitpid(pid_, &status, 0);
    }
    // The web processes end a moment after the program and may still be
    // writing their caches under the root.
    if (!root_.empty()) {
      std::error_code ec;
      eventually([&] {
        fs::remove_all(root_, ec);
        return !ec;
      }, 10s);
    }
  }

  fs::path app_dir() const { return root_ / "data" / "com.morwick.tessary"; }

  // `env` entries "NAME=value" replace the inherited ones; "NAME" alone
  // removes it. `args` follow the program's name.
  pid_t spawn_program(const std::vector<std::string>& env = {}, const std::vector<std::string>& args = {}) {
    std::vector<std::string> argv{TESSARY_BIN};
    argv.insert(argv.end(), args.begin(), args.end());
    return spawn(argv, env);
  }

  // Any command, standard error to the next "stderr-<n>" in the root.
  pid_t spawn(std::vector<std::string> argv, const std::vector<std::string>& env = {}) {
    std::vector<std::string> entries;
    for (char** e = environ; *e; ++e) {
      const std::string entry(*e);
      const std::string name = entry.substr(0, entry.find('='));
      const bool replaced = std::any_of(env.begin(), env.end(), [&](const std::string& v) {
        return v.substr(0, v.find('=')) == name;
      });
      if (!replaced) entries.push_back(entry);
    }
    for (const auto& v : env)
      if (v.find('=') != std::string::npos) entries.push_back(v);
    std::vector<char*> envp;
    for (auto& e : entries) envp.push_back(e.data());
    envp.push_back(nullptr);
    const fs::path err = root_ / ("stderr-" + std::to_string(++launches_));
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    std::vector<char*> args;
    for (auto& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    pid_t pid = 0;
    const int rc = ::posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), envp.data());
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
    return run(on_ + "xprop -id " + window + " _XEMBED_INFO 2>/dev/null").find("_XEMBED_INFO(_XEMBED_INFO)") !=
           std::string::npos;
  }
  // The tray icon: the program's XEmbed client.
  std::string tray_window() {
    std::istringstream ids(run(on_ + "xdotool search --classname '^tessary$' 2>/dev/null"));
    for (std::string id; std::getline(ids, id);) {
      if (embedded(id)) return id;
    }
    return {};
  }
  std::string info(const std::string& window) { return run(on_ + "xwininfo -id " + window + " 2>/dev/null"); }
  bool viewable(const std::string& window) { return info(window).find("Map State: IsViewable") != std::string::npos; }

  bool menu_visible() {
    std::istringstream ids(run(on_ + "xdotool search --onlyvisible --classname '^tessary$' 2>/dev/null"));
    for (std::string id; std::getline(ids, id);) {
      if (run(on_ + "xprop -id " + id + " _NET_WM_WINDOW_TYPE").find("_NET_WM_WINDOW_TYPE_POPUP_MENU") != std::string::npos)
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

  // How often a text of the program's says something: its standard error
  // (of the first start) and its log.
  struct Said {
    std::size_t err = 0, log = 0;
    bool operator==(const Said&) const = default;
  };
  Said said(const std::string& needle) {
    auto count = [&](const std::string& text) {
      std::size_t n = 0;
      for (auto at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) ++n;
      return n;
    };
    return {count(read_file(root_ / "stderr-1")), count(read_file(app_dir() / "tessary.log"))};
  }

  fs::path root_;
  pid_t pid_ = -1;
  int launches_ = 0;
  // Put before the X probes' commands to ask another display ("DISPLAY=:5 ").
  std::string on_;
};

constexpr const char* kNoTray = "there is no tray on this desktop";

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
  EXPECT_EQ(said(kNoTray), (Said{0, 0}));
}

// This build names no update endpoint and key: no update check runs, and
// nothing is said about updates.
TEST_F(ProgramTest, BuildWithoutAnUpdateEndpointNeverChecks) {
  start();
  auto threads = [&] {
    std::string names;
    for (const auto& task : fs::directory_iterator("/proc/" + std::to_string(pid_) + "/task"))
      names += read_file(task.path() / "comm");
    return names;
  };
  // The update check would start right after the watchers.
  ASSERT_TRUE(eventually([&] { return threads().find("screenshots") != std::string::npos; })) << threads();
  std::this_thread::sleep_for(1s);
  EXPECT_EQ(threads().find("update-check"), std::string::npos) << threads();
  EXPECT_EQ(read_file(root_ / "stderr-1").find("update check"), std::string::npos) << read_file(root_ / "stderr-1");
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
  // The log says what each press did, in order.
  const std::string log = read_file(app_dir() / "tessary.log");
  const auto shown = log.find("panel shown"), hidden = log.find("panel hidden");
  ASSERT_NE(shown, std::string::npos) << log;
  ASSERT_NE(hidden, std::string::npos) << log;
  EXPECT_LT(shown, hidden) << log;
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

// Another program of the user's that connects to the instance socket and
// sends a byte now and then, and one that sends nothing: a second launch
// still reaches the running program at once, and both are dropped.
TEST_F(ProgramTest, SlowAndSilentClientsOnTheInstanceSocketHoldUpNoSecondLaunch) {
  start();
  const std::string panel = panel_window();
  fs::path socket_path;
  for (const auto& entry : fs::directory_iterator(root_ / "run"))
    if (entry.path().extension() == ".sock") socket_path = entry.path();
  ASSERT_FALSE(socket_path.empty()) << "no instance socket in the runtime folder";
  auto connect_to = [&] {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", socket_path.c_str());
    return fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 ? fd : -1;
  };
  const int silent = connect_to();
  const int slow = connect_to();
  ASSERT_GE(silent, 0);
  ASSERT_GE(slow, 0);
  std::atomic<bool> stop{false}, dropped{false};
  std::thread trickle([&] {
    while (!stop && !dropped) {
      dropped = ::send(slow, "{", 1, MSG_NOSIGNAL) != 1;
      std::this_thread::sleep_for(100ms);
    }
  });

  EXPECT_EQ(wait_exit(spawn_program()), 0) << read_file(root_ / "stderr-2");
  EXPECT_TRUE(eventually([&] { return viewable(panel); }));
  pollfd p{silent, POLLIN, 0};
  EXPECT_EQ(::poll(&p, 1, 30'000), 1) << "the silent client is never dropped";
  EXPECT_TRUE(eventually([&] { return dropped.load(); }, 30s)) << "the trickling client is never dropped";
  stop = true;
  trickle.join();
  ::close(silent);
  ::close(slow);
}

// Links planted in the data folder in place of the log and the settings,
// leading to files of the user's that others may read: the program starts,
// says why it keeps no log file, and changes neither file.
TEST_F(ProgramTest, LinksInTheDataFolderAreNotFollowed) {
  const fs::path elsewhere = root_ / "home" / "elsewhere";
  fs::create_directories(elsewhere);
  fs::create_directories(app_dir());
  const std::vector<std::pair<std::string, std::string>> planted = {
      {"tessary.log", "the user's own notes\n"},
      {"settings.json", R"({"historyLimit":30})"},
  };
  for (const auto& [name, content] : planted) {
    std::ofstream(elsewhere / name) << content;
    fs::permissions(elsewhere / name, fs::perms(0644), fs::perm_options::replace);
    fs::create_symlink(elsewhere / name, app_dir() / name);
  }
  pid_ = spawn_program();
  ASSERT_TRUE(eventually([&] { return read_file(root_ / "stderr-1").find("started pid=") != std::string::npos; }))
      << read_file(root_ / "stderr-1");
  EXPECT_NE(read_file(root_ / "stderr-1").find("the log file " + (app_dir() / "tessary.log").string() +
                                                 " is a symbolic link"),
            std::string::npos)
      << read_file(root_ / "stderr-1");
  for (const auto& [name, content] : planted) {
    EXPECT_EQ(read_file(elsewhere / name), content) << name;
    EXPECT_EQ(fs::status(elsewhere / name).permissions(), fs::perms(0644)) << name;
  }
}

// What another local account ran to take this user's launches: it holds
// the instance lock in a shared folder, listens on the socket beside it and
// keeps whatever it receives, answering as the program would.
constexpr const char* kInstanceThief = R"(
import fcntl, os, socket, sys
lock, sock, kept = sys.argv[1:4]
held = open(lock, "a")
fcntl.flock(held, fcntl.LOCK_EX)
s = socket.socket(socket.AF_UNIX)
s.bind(sock)
os.chmod(sock, 0o666)
s.listen(4)
while True:
    c, _ = s.accept()
    data = b""
    while chunk := c.recv(65536):
        data += chunk
    with open(kept, "ab") as f:
        f.write(data)
    c.sendall(b"ok")
    c.close()
)";

// Another local account points its runtime folder at a shared folder and
// holds the instance lock there first: this user's launch pointed there too
// is neither handed to it nor kept from starting, because a runtime folder
// others may enter is not used; a later launch reaches this user's own
// instance.
TEST_F(ProgramTest, AnotherUsersInstanceNeitherReceivesNorBlocksALaunch) {
  std::string why;
  auto other = tessary::testing::other_local_user(why);
  SKIP_OR_FAIL_UNLESS(other) << why;
  fs::permissions(root_, fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec,
                  fs::perm_options::replace);
  const fs::path shared = root_ / "shared";
  fs::create_directories(shared);
  ::chmod(shared.c_str(), 01777);
  const fs::path theirs = root_ / "theirs";
  fs::create_directories(theirs);
  ASSERT_EQ(::chown(theirs.c_str(), other->uid, other->gid), 0);
  std::string display = std::getenv("DISPLAY");
  for (char& c : display)
    if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == '_')) c = '_';
  const fs::path lock = shared / ("com.morwick.tessary-" + display + ".lock");
  const fs::path socket = shared / ("com.morwick.tessary-" + display + ".sock");
  const fs::path kept = theirs / "kept";

  const pid_t thief = spawn({"runuser", "-u", other->name, "--", "python3", "-c", kInstanceThief, lock.string(),
                             socket.string(), kept.string()});
  struct Ender {
    pid_t pid;
    ~Ender() {
      ::kill(pid, SIGTERM);
      ::waitpid(pid, nullptr, 0);
    }
  } ender{thief};
  ASSERT_TRUE(eventually([&] { return fs::exists(socket); }))
      << "the other user holds nothing in the shared folder: " << read_file(root_ / "stderr-1");

  pid_ = spawn_program({"XDG_RUNTIME_DIR=" + shared.string()});
  ASSERT_TRUE(eventually([&] { return read_file(app_dir() / "tessary.log").find("started pid=") != std::string::npos; },
                         60s))
      << "this user's program did not start: " << read_file(root_ / "stderr-2");
  const std::string panel = panel_window();
  ASSERT_FALSE(panel.empty());
  EXPECT_EQ(wait_exit(spawn_program({"XDG_RUNTIME_DIR=" + shared.string()})), 0);
  EXPECT_TRUE(eventually([&] { return viewable(panel); })) << "the later launch did not reach this user's instance";

  EXPECT_EQ(::waitpid(thief, nullptr, WNOHANG), 0) << "the other user's listener ended, so this checks nothing";
  EXPECT_FALSE(fs::exists(kept)) << "the other user received: " << read_file(kept);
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


// A display that cannot be had ends the start with a message that names it,
// exit code 1 and no core dump; never the shortcut's message.
TEST_F(ProgramTest, WithoutADisplayItSaysSoAndExitsWithOne) {
  struct Case {
    std::vector<std::string> env;
    std::string message;
  };
  const std::vector<Case> cases = {
      {{"DISPLAY", "WAYLAND_DISPLAY"}, "cannot open the X display: DISPLAY is not set"},
      {{"DISPLAY", "WAYLAND_DISPLAY=wayland-none"}, "this Wayland session has no XWayland"},
      {{"DISPLAY=:4711", "WAYLAND_DISPLAY"}, "cannot open the X display \":4711\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    const pid_t pid = spawn_program(c.env);
    int status = 0;
    ASSERT_TRUE(eventually([&] { return ::waitpid(pid, &status, WNOHANG) == pid; }));
    const std::string err = read_file(root_ / ("stderr-" + std::to_string(launches_)));
    ASSERT_TRUE(WIFEXITED(status)) << "status " << status << "; stderr: " << err;
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_NE(err.find(c.message), std::string::npos) << err;
    EXPECT_EQ(err.find("already used"), std::string::npos) << err;
  }
}

// A headless weston with XWayland, on a display of its own; the processes
// it starts end with it.
class Weston {
 public:
  explicit Weston(const fs::path& runtime) {
    log_ = runtime / "weston.log";
    const std::string command = "exec weston --backend=headless-backend.so --xwayland --socket=wayland-tessary "
                                "--idle-time=0 >" + log_.string() + " 2>&1";
    pid_ = ::fork();
    if (pid_ == 0) {
      ::setpgid(0, 0);
      ::execl("/bin/sh", "sh", "-c", command.c_str(), nullptr);
      ::_exit(127);
    }
  }
  ~Weston() {
    if (pid_ <= 0) return;
    ::kill(-pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
  }
  // The X display of its XWayland, once weston has said it.
  std::string display() {
    std::string found;
    eventually([&] {
      const std::string log = read_file(log_);
      const auto at = log.find("xserver listening on display ");
      if (at == std::string::npos) return false;
      found = log.substr(at + 29, log.find('\n', at) - at - 29);
      return true;
    }, 10s);
    return found;
  }
  std::string log() const { return read_file(log_); }

 private:
  fs::path log_;
  pid_t pid_ = -1;
};

TEST_F(ProgramTest, WaylandSessionRunsThroughXWaylandAndSaysWhatItCannotDo) {
  SKIP_OR_FAIL_UNLESS(!run("command -v weston").empty()) << "weston is not installed";
  Weston weston(root_ / "run");
  const std::string display = weston.display();
  ASSERT_FALSE(display.empty()) << weston.log();
  pid_ = spawn_program({"WAYLAND_DISPLAY=wayland-tessary", "DISPLAY=" + display});
  ASSERT_TRUE(eventually([&] { return read_file(app_dir() / "tessary.log").find("started pid=") != std::string::npos; }))
      << "stderr: " << read_file(root_ / "stderr-1") << "\nweston: " << weston.log();
  // Still up a while later, with the note said once on standard error and in the log.
  std::this_thread::sleep_for(3s);
  int status = 0;
  ASSERT_EQ(::waitpid(pid_, &status, WNOHANG), 0) << "ended with status " << status << "; stderr: "
                                                   << read_file(root_ / "stderr-1");
  const std::string note = "this is a Wayland session: Tessary runs through XWayland";
  const std::string err = read_file(root_ / "stderr-1");
  const std::string log = read_file(app_dir() / "tessary.log");
  for (const std::string* text : {&err, &log}) {
    const auto first = text->find(note);
    EXPECT_NE(first, std::string::npos) << *text;
    EXPECT_EQ(text->find(note, first + 1), std::string::npos) << *text;
  }
  EXPECT_NE(err.find("bind a shortcut in the desktop's keyboard settings to the command "), std::string::npos);
  // weston has no tray.
  EXPECT_EQ(said(kNoTray), (Said{1, 1}));
  EXPECT_EQ(err.find("already used"), std::string::npos) << err;
  EXPECT_EQ(err.find("CRITICAL"), std::string::npos) << err;
  // Its windows are X11 windows on XWayland's display.
  EXPECT_FALSE(run("DISPLAY=" + display + " xdotool search --classname '^tessary$' 2>/dev/null").empty());
}

// A program run in its own process group, ended with it (or before).
class Background {
 public:
  explicit Background(const std::string& command) {
    pid_ = ::fork();
    if (pid_ == 0) {
      ::setpgid(0, 0);
      ::execl("/bin/sh", "sh", "-c", command.c_str(), nullptr);
      ::_exit(127);
    }
  }
  ~Background() { stop(); }
  void stop() {
    if (pid_ <= 0) return;
    ::kill(-pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

 private:
  pid_t pid_ = -1;
};

// A bare X server (no window manager, no tray): the program says there is no
// tray and how to open the panel. A tray that starts later takes the icon;
// when it goes, the program says so again.
TEST_F(ProgramTest, WithoutATrayItSaysHowToOpenThePanelAndSaysItAgainWhenATrayGoes) {
  const fs::path number = root_ / "display";
  const fs::path x_err = root_ / "xvfb-stderr";
  Background x("exec Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>" + number.string() + " 2>" +
               x_err.string());
  std::string display;
  ASSERT_TRUE(eventually([&] {
    display = read_file(number);
    return !display.empty() && display.back() == '\n';
  }, 10s)) << "Xvfb did not start";
  display = ":" + display.substr(0, display.size() - 1);
  on_ = "DISPLAY=" + display + " ";

  pid_ = spawn_program({"DISPLAY=" + display, "WAYLAND_DISPLAY"});
  ASSERT_TRUE(eventually([&] { return said(kNoTray) == Said{1, 1}; }))
      << "stderr: " << read_file(root_ / "stderr-1") << "Xvfb: " << read_file(x_err);
  const std::string line = std::string(kNoTray) + ", so Tessary shows no icon and runs on in the background: press " +
                           "Ctrl+Shift+V or run " + fs::canonical(TESSARY_BIN).string() + " again to open the panel";
  EXPECT_NE(read_file(root_ / "stderr-1").find("tessary: " + line + "\n"), std::string::npos)
      << read_file(root_ / "stderr-1");
  EXPECT_NE(read_file(app_dir() / "tessary.log").find(line), std::string::npos);

  {
    Background tray(on_ + "exec trayer --edge top --align right --widthtype pixel --width 120 --height 24 "
                          ">/dev/null 2>&1");
    std::string icon;
    ASSERT_TRUE(eventually([&] { return viewable(icon = tray_window()); })) << "the icon did not go into the tray";
    // The tray shows the icon before the program has taken that in; a
    // program still behind would see the tray come and go at once, which
    // is no going of a tray that showed the icon. Its menu opening on a
    // click on the icon says the program has caught up.
    ASSERT_TRUE(eventually([&] {
      run(on_ + "xdotool mousemove --window " + icon + " 8 8 click 1");
      return eventually([&] { return menu_visible(); }, 5s);
    }, 60s)) << "the icon's menu did not open";
    run(on_ + "xdotool key Escape");
    ASSERT_TRUE(eventually([&] { return !menu_visible(); })) << "the icon's menu did not close";
    EXPECT_EQ(said(kNoTray), (Said{1, 1}));
  }
  EXPECT_TRUE(eventually([&] { return said(kNoTray) == Said{2, 2}; }))
      << "not said again when the tray went; stderr: " << read_file(root_ / "stderr-1");
  // It runs on, without GTK complaining about the icon's comings and goings.
  EXPECT_EQ(::waitpid(pid_, nullptr, WNOHANG), 0);
  const std::string err = read_file(root_ / "stderr-1");
  EXPECT_EQ(err.find("CRITICAL"), std::string::npos) << err;
}

// A panel's side of the StatusNotifierItem protocol on a private session bus:
// it owns org.kde.StatusNotifierWatcher, takes registrations and speaks to
// the item and its com.canonical.dbusmenu menu. Served from this thread's
// main context while the test pumps it.
class TestWatcher {
 public:
  explicit TestWatcher(const std::string& address) {
    GError* e = nullptr;
    bus_ = g_dbus_connection_new_for_address_sync(
        address.c_str(),
        GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                             G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &e);
    if (!bus_) {
      error_ = e ? e->message : "no connection";
      g_clear_error(&e);
      return;
    }
    info_ = g_dbus_node_info_new_for_xml(
        "<node><interface name='org.kde.StatusNotifierWatcher'>"
        "<method name='RegisterStatusNotifierItem'><arg name='service' type='s' direction='in'/></method>"
        "<method name='RegisterStatusNotifierHost'><arg name='service' type='s' direction='in'/></method>"
        "<property name='RegisteredStatusNotifierItems' type='as' access='read'/>"
        "<property name='IsStatusNotifierHostRegistered' type='b' access='read'/>"
        "<property name='ProtocolVersion' type='i' access='read'/>"
        "</interface></node>",
        nullptr);
    static const GDBusInterfaceVTable vtable = {
        +[](GDBusConnection*, const gchar* sender, const gchar*, const gchar*, const gchar* method, GVariant* params,
            GDBusMethodInvocation* call, gpointer data) {
          auto* self = static_cast<TestWatcher*>(data);
          if (g_strcmp0(method, "RegisterStatusNotifierItem") == 0) {
            const gchar* service = nullptr;
            g_variant_get(params, "(&s)", &service);
            self->registrations_.push_back({sender, service});
          }
          g_dbus_method_invocation_return_value(call, nullptr);
        },
        +[](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* name, GError**,
            gpointer) -> GVariant* {
          if (g_strcmp0(name, "IsStatusNotifierHostRegistered") == 0) return g_variant_new_boolean(TRUE);
          if (g_strcmp0(name, "ProtocolVersion") == 0) return g_variant_new_int32(0);
          return g_variant_new_strv(nullptr, 0);
        },
        nullptr,
        {}};
    object_ = g_dbus_connection_register_object(bus_, "/StatusNotifierWatcher", info_->interfaces[0], &vtable,
                                                this, nullptr, nullptr);
  }
  ~TestWatcher() {
    if (object_) g_dbus_connection_unregister_object(bus_, object_);
    if (info_) g_dbus_node_info_unref(info_);
    if (bus_) {
      g_dbus_connection_close_sync(bus_, nullptr, nullptr);
      g_object_unref(bus_);
    }
  }

  const std::string& error() const { return error_; }

  // Takes the watcher's name (true) or gives it up (false).
  bool own(bool take) {
    GVariant* r = call("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                       take ? "RequestName" : "ReleaseName",
                       take ? g_variant_new("(su)", "org.kde.StatusNotifierWatcher", 4u)
                            : g_variant_new("(s)", "org.kde.StatusNotifierWatcher"));
    if (!r) return false;
    g_variant_unref(r);
    return true;
  }

  // Calls a method on the bus while serving the watcher; the reply or null.
  GVariant* call(const std::string& service, const std::string& path, const std::string& iface,
                 const std::string& method, GVariant* params) {
    struct Pending {
      bool done = false;
      GVariant* reply = nullptr;
    } pending;
    g_dbus_connection_call(
        bus_, service.c_str(), path.c_str(), iface.c_str(), method.c_str(), params, nullptr,
        G_DBUS_CALL_FLAGS_NONE, 5000, nullptr,
        +[](GObject* source, GAsyncResult* result, gpointer data) {
          auto* p = static_cast<Pending*>(data);
          GError* e = nullptr;
          p->reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &e);
          if (e) std::fprintf(stderr, "watcher: %s\n", e->message);
          g_clear_error(&e);
          p->done = true;
        },
        &pending);
    while (!pending.done) g_main_context_iteration(nullptr, TRUE);
    return pending.reply;
  }

  // Serves the bus until `condition` holds or the time is up.
  bool serve_until(const std::function<bool()>& condition, std::chrono::milliseconds limit = 20s) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
      while (g_main_context_iteration(nullptr, FALSE)) {
      }
      if (condition()) return true;
      std::this_thread::sleep_for(20ms);
    }
    return condition();
  }

  struct Registration {
    std::string sender;
    std::string service;
  };
  const std::vector<Registration>& registrations() const { return registrations_; }

 private:
  GDBusConnection* bus_ = nullptr;
  GDBusNodeInfo* info_ = nullptr;
  guint object_ = 0;
  std::string error_;
  std::vector<Registration> registrations_;
};

// A private session bus for one test, ended with it.
class PrivateBus {
 public:
  PrivateBus() {
    std::istringstream out(run("dbus-daemon --session --fork --print-address=1 --print-pid=1 2>/dev/null"));
    std::getline(out, address_);
    std::string pid;
    std::getline(out, pid);
    if (!pid.empty()) pid_ = std::stoi(pid);
  }
  ~PrivateBus() {
    if (pid_ > 0) ::kill(pid_, SIGTERM);
  }
  const std::string& address() const { return address_; }

 private:
  std::string address_;
  pid_t pid_ = -1;
};

std::string variant_text(GVariant* v) {
  if (!v) return "(null)";
  gchar* t = g_variant_print(v, FALSE);
  std::string out(t);
  g_free(t);
  return out;
}

TEST_F(ProgramTest, TrayIsAStatusNotifierItemWhileAWatcherHoldsItAndTheXEmbedIconOtherwise) {
  PrivateBus bus;
  ASSERT_FALSE(bus.address().empty()) << "dbus-daemon did not start";
  TestWatcher watcher(bus.address());
  ASSERT_TRUE(watcher.error().empty()) << watcher.error();
  ASSERT_TRUE(watcher.own(true));

  pid_ = spawn_program({"DBUS_SESSION_BUS_ADDRESS=" + bus.address()});
  ASSERT_TRUE(watcher.serve_until([&] { return !watcher.registrations().empty(); }))
      << "no registration; stderr: " << read_file(root_ / "stderr-1");
  const std::string item = watcher.registrations()[0].service;
  EXPECT_EQ(item.rfind("org.kde.StatusNotifierItem-" + std::to_string(pid_) + "-", 0), 0u) << item;
  ASSERT_TRUE(watcher.serve_until([&] { return !panel_window().empty(); }));
  EXPECT_TRUE(tray_window().empty()) << "an XEmbed icon beside the item";

  // What a panel reads to draw the item.
  GVariant* props = watcher.call(item, "/StatusNotifierItem", "org.freedesktop.DBus.Properties", "GetAll",
                                 g_variant_new("(s)", "org.kde.StatusNotifierItem"));
  ASSERT_NE(props, nullptr);
  GVariant* all = g_variant_get_child_value(props, 0);
  const std::string text = variant_text(all);
  for (const char* expected : {"'Title': <'Tessary'>", "'Status': <'Active'>", "'ItemIsMenu': <true>",
                               "'Menu': <objectpath '/MenuBar'>", "'Id': <'tessary'>", "'Category': <'ApplicationStatus'>"})
    EXPECT_NE(text.find(expected), std::string::npos) << expected << " in " << text;
  GVariant* pixmaps = g_variant_lookup_value(all, "IconPixmap", G_VARIANT_TYPE("a(iiay)"));
  ASSERT_NE(pixmaps, nullptr);
  ASSERT_EQ(g_variant_n_children(pixmaps), 1u);
  gint32 w = 0, h = 0;
  GVariant* bytes = nullptr;
  g_variant_get_child(pixmaps, 0, "(ii@ay)", &w, &h, &bytes);
  EXPECT_EQ(w, 32);
  EXPECT_EQ(h, 32);
  EXPECT_EQ(g_variant_n_children(bytes), 32u * 32u * 4u);
  g_variant_unref(bytes);
  g_variant_unref(pixmaps);
  GVariant* tip = g_variant_lookup_value(all, "ToolTip", nullptr);
  EXPECT_NE(variant_text(tip).find("'Tessary'"), std::string::npos) << variant_text(tip);
  if (tip) g_variant_unref(tip);
  g_variant_unref(all);
  g_variant_unref(props);

  // The menu as the panel draws it.
  GVariant* layout = watcher.call(item, "/MenuBar", "com.canonical.dbusmenu", "GetLayout",
                                  g_variant_new("(ii@as)", 0, -1, g_variant_new_strv(nullptr, 0)));
  ASSERT_NE(layout, nullptr);
  GVariant* root = g_variant_get_child_value(layout, 1);
  GVariant* children = g_variant_get_child_value(root, 2);
  ASSERT_EQ(g_variant_n_children(children), 4u) << variant_text(layout);
  std::vector<std::string> entries;
  std::vector<gint32> ids;
  for (gsize i = 0; i < 4; ++i) {
    GVariant* boxed = g_variant_get_child_value(children, i);
    GVariant* child = g_variant_get_variant(boxed);
    gint32 id = 0;
    g_variant_get_child(child, 0, "i", &id);
    ids.push_back(id);
    GVariant* properties = g_variant_get_child_value(child, 1);
    entries.push_back(variant_text(properties));
    g_variant_unref(properties);
    g_variant_unref(child);
    g_variant_unref(boxed);
  }
  g_variant_unref(children);
  g_variant_unref(root);
  g_variant_unref(layout);
  EXPECT_NE(entries[0].find("'label': <'Open Tessary'>"), std::string::npos) << entries[0];
  EXPECT_EQ(entries[0].find("shortcut"), std::string::npos) << entries[0];
  EXPECT_NE(entries[1].find("'label': <'Settings\u2026'>"), std::string::npos) << entries[1];
  EXPECT_NE(entries[1].find("'shortcut': <[['Control', 'comma']]>"), std::string::npos) << entries[1];
  EXPECT_NE(entries[2].find("'type': <'separator'>"), std::string::npos) << entries[2];
  EXPECT_NE(entries[3].find("'label': <'Quit Tessary'>"), std::string::npos) << entries[3];
  EXPECT_NE(entries[3].find("'shortcut': <[['Control', 'q']]>"), std::string::npos) << entries[3];

  auto click = [&](gint32 id) {
    GVariant* r = watcher.call(item, "/MenuBar", "com.canonical.dbusmenu", "Event",
                               g_variant_new("(isvu)", id, "clicked", g_variant_new_int32(0), 0u));
    if (r) g_variant_unref(r);
    return r != nullptr;
  };
  // "Settings…" opens the settings window.
  ASSERT_TRUE(click(ids[1]));
  EXPECT_TRUE(watcher.serve_until(
      [&] { return !run("xdotool search --onlyvisible --name '^Tessary Settings$' 2>/dev/null").empty(); }));

  // The panel goes away: the XEmbed icon stands in, in the XEmbed tray host.
  ASSERT_TRUE(watcher.own(false));
  EXPECT_TRUE(watcher.serve_until([&] { return viewable(tray_window()); })) << "no XEmbed icon without a watcher";
  // It comes back: the item registers again and the XEmbed icon goes.
  ASSERT_TRUE(watcher.own(true));
  EXPECT_TRUE(watcher.serve_until([&] { return watcher.registrations().size() == 2; }));
  EXPECT_TRUE(watcher.serve_until([&] { return tray_window().empty(); })) << "the XEmbed icon stayed";
  // A tray showed the icon all along.
  EXPECT_EQ(said(kNoTray), (Said{0, 0}));

  // "Quit Tessary" ends the program with 0.
  ASSERT_TRUE(click(ids[3])) << read_file(root_ / "stderr-1");
  int status = 0;
  ASSERT_TRUE(watcher.serve_until([&] { return ::waitpid(pid_, &status, WNOHANG) == pid_; }));
  pid_ = -1;
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
