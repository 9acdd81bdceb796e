// The program's start and its panel shortcut, measured from outside on an X
// desktop: launch to setup done (tray icon embedded and the shortcut grabbed),
// the core's resident memory, and shortcut press to the panel shown and
// focused. Usage: app_bench <path of tessary>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "history/database.h"
#include "history/store.h"

// After the program's headers: Xlib defines a macro named Status.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// Holds the error code of the last X error reported on the display; shortcut_taken sets it to zero
// before its grab and reads it after XSync.
int g_x_error = 0;
// Returning 0 records the error and carries on rather than letting Xlib's default handler end the
// process, so a refused grab is a result, not a crash.
int on_x_error(Display*, XErrorEvent* e) {
  g_x_error = e->error_code;
  return 0;
}

double ms_since(Clock::time_point t) { return std::chrono::duration<double, std::milli>(Clock::now() - t).count(); }

// Compares only the instance name (res_name), not res_class; both strings returned by
// XGetClassHint are freed whether or not they match.
bool has_class(Display* d, Window w, const char* name) {
  XClassHint hint{};
  if (!XGetClassHint(d, w, &hint)) return false;
  bool match = hint.res_name && std::strcmp(hint.res_name, name) == 0;
  if (hint.res_name) XFree(hint.res_name);
  if (hint.res_class) XFree(hint.res_class);
  return match;
}

// True when the window carries an _XEMBED_INFO property whose type is _XEMBED_INFO; only the
// property's type decides it, not its contents.
bool xembed_client(Display* d, Window w) {
  Atom info = XInternAtom(d, "_XEMBED_INFO", False), type;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  const bool found = XGetWindowProperty(d, w, info, 0, 2, False, info, &type, &format, &count, &after, &data) ==
                         Success &&
                     type == info;
  if (data) XFree(data);
  return found;
}

// A window of this class and title anywhere below `w`; the tray icon (an
// XEmbed client of the same class) when `embedded`.
Window find_window(Display* d, Window w, const char* cls, const char* title, bool embedded = false, int depth = 0) {
  // Depth-first search that stops at the first match. It descends at most four levels below the
  // starting window, and it also searches inside a window of the right class whose title or
  // embedding differs. A null title matches any name. With `embedded` false, the tray icon is
  // skipped even though it shares the class.
  Window root, parent, *children = nullptr;
  unsigned n = 0;
  if (!XQueryTree(d, w, &root, &parent, &children, &n)) return 0;
  Window found = 0;
  for (unsigned i = 0; i < n && !found; ++i) {
    if (has_class(d, children[i], cls) && xembed_client(d, children[i]) == embedded) {
      char* name = nullptr;
      if (!title || (XFetchName(d, children[i], &name) && name && std::strcmp(name, title) == 0)) found = children[i];
      if (name) XFree(name);
    }
    if (!found && depth < 4) found = find_window(d, children[i], cls, title, embedded, depth + 1);
  }
  if (children) XFree(children);
  return found;
}

// Window 0 counts as not viewable; IsViewable also needs every ancestor mapped, not just the
// window itself.
bool viewable(Display* d, Window w) {
  XWindowAttributes a;
  return w && XGetWindowAttributes(d, w, &a) && a.map_state == IsViewable;
}

// Tests whether Ctrl+Shift+V on the root is held by another client by trying to grab it ourselves:
// X answers BadAccess when someone else owns that grab. XSync makes the error arrive before
// g_x_error is read. When our own grab succeeds it is released at once, so the program can still
// take the key. Only this exact modifier set is tried, so Lock or NumLock held with it is not
// covered.
bool shortcut_taken(Display* d) {
  Window root = DefaultRootWindow(d);
  KeyCode v = XKeysymToKeycode(d, XK_v);
  g_x_error = 0;
  XGrabKey(d, v, ControlMask | ShiftMask, root, False, GrabModeAsync, GrabModeAsync);
  XSync(d, False);
  const bool taken = g_x_error == BadAccess;
  if (!taken) XUngrabKey(d, v, ControlMask | ShiftMask, root);
  XSync(d, False);
  return taken;
}

// Reads the window manager's _NET_ACTIVE_WINDOW from the root; 0 when the property is missing, not
// a window, or empty.
Window active_window(Display* d) {
  Atom prop = XInternAtom(d, "_NET_ACTIVE_WINDOW", False), type;
  int format;
  unsigned long count, after;
  unsigned char* data = nullptr;
  Window w = 0;
  if (XGetWindowProperty(d, DefaultRootWindow(d), prop, 0, 1, False, XA_WINDOW, &type, &format, &count, &after,
                         &data) == Success && data && count == 1)
    w = *reinterpret_cast<Window*>(data);
  if (data) XFree(data);
  return w;
}

// Synthetic XTest events: presses Ctrl, Shift, V in that order and releases them in reverse, all
// with no delay; XFlush sends them without waiting for the server.
void press_shortcut(Display* d) {
  KeyCode ctrl = XKeysymToKeycode(d, XK_Control_L), shift = XKeysymToKeycode(d, XK_Shift_L),
          v = XKeysymToKeycode(d, XK_v);
  XTestFakeKeyEvent(d, ctrl, True, 0);
  XTestFakeKeyEvent(d, shift, True, 0);
  XTestFakeKeyEvent(d, v, True, 0);
  XTestFakeKeyEvent(d, v, False, 0);
  XTestFakeKeyEvent(d, shift, False, 0);
  XTestFakeKeyEvent(d, ctrl, False, 0);
  XFlush(d);
}

// Checks `done` first and then sleeps about 1 ms between checks, so a condition already true
// returns at once; false once `limit` passes.
template <typename F>
bool poll_until(F done, std::chrono::milliseconds limit) {
  const auto end = Clock::now() + limit;
  while (Clock::now() < end) {
    if (done()) return true;
    std::this_thread::sleep_for(1ms);
  }
  return false;
}

// Parses a line such as "VmRSS:    52340 kB": std::stol skips the spaces and stops at " kB",
// giving KiB. Returns -1 when the line is absent, for example because the process has already
// gone.
long rss_kib(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(in, line);)
    if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
  return -1;
}

// Seeds the data folder with `clips` text clips before launch. If the database cannot be opened or
// given its schema, it returns silently and the case runs on an empty history. copied_at grows
// with i, so later clips are newer. The settings file carries the same 10,000 limit passed to
// insert_clip.
void fill_history(const fs::path& dir, int clips) {
  fs::create_directories(dir / "images");
  fs::create_directories(dir / "icons");
  auto db = tessary::Database::open(dir / "history.sqlite");
  if (!db || !tessary::init_history_schema(*db)) return;
  tessary::HistoryStore store({}, std::move(*db), dir / "images", dir / "icons", 0);
  for (int i = 0; i < clips; ++i) {
    tessary::Clip clip;
    clip.id = store.take_id();
    clip.text = "clip number " + std::to_string(i) + " with a line of ordinary text to make it realistic";
    clip.copied_at = 1'700'000'000'000 + i;
    tessary::insert_clip(store, clip, {}, 10'000);
  }
  std::ofstream(dir / "settings.json") << "{\"historyLimit\":10000}";
}

// The case's folder is named by our pid and the clip count, so repeated cases start clean. HOME
// and the XDG variables are pointed into it before the spawn, so the launched program sees only
// this fresh data.
void run_case(Display* d, const char* program, int clips) {
  const fs::path root = fs::temp_directory_path() / ("tessary-bench-" + std::to_string(::getpid()) + "-" +
                                                     std::to_string(clips));
  std::error_code ec;
  fs::remove_all(root, ec);
  for (const char* sub : {"home", "data", "config", "run"}) fs::create_directories(root / sub);
  // The runtime folder is made owner-only (0700), as the XDG base directory spec asks of
  // XDG_RUNTIME_DIR.
  fs::permissions(root / "run", fs::perms::owner_all, fs::perm_options::replace);
  setenv("HOME", (root / "home").c_str(), 1);
  setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);
  setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
  setenv("XDG_RUNTIME_DIR", (root / "run").c_str(), 1);
  if (clips > 0) fill_history(root / "data" / "com.morwick.tessary", clips);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The child's standard error goes to /dev/null, so its output does not mix with the figures
  // printed here.
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  char* argv[] = {const_cast<char*>(program), nullptr};
  pid_t pid = 0;
  // The clock starts just before the spawn, so setup time includes process creation.
  const auto launched = Clock::now();
  if (posix_spawn(&pid, program, &actions, nullptr, argv, environ) != 0) {
    std::printf("cannot start %s\n", program);
    return;
  }
  posix_spawn_file_actions_destroy(&actions);

  // Setup counts as done only when all three hold: the embedded tray icon exists, it is viewable,
  // and the shortcut is grabbed. The check runs about every millisecond for up to 60 s; setup_ms
  // is taken even on failure but only printed on success.
  Window tray = 0;
  const bool up = poll_until(
      [&] {
        tray = find_window(d, DefaultRootWindow(d), "tessary", nullptr, true);
        return tray && viewable(d, tray) && shortcut_taken(d);
      },
      60s);
  const double setup_ms = ms_since(launched);
  if (!up) {
    std::printf("%5d clips: the program did not come up\n", clips);
  } else {
    std::this_thread::sleep_for(1500ms);  // let the page and the watchers settle
    std::printf("%5d clips: launch to tray and shortcut ready %8.1f ms, core RSS %6.1f MiB\n", clips, setup_ms,
                rss_kib(pid) / 1024.0);

    // The panel is the non-embedded window of that class titled "Tessary"; if none is found, no
    // rounds run.
    Window panel = find_window(d, DefaultRootWindow(d), "tessary", "Tessary");
    std::vector<double> shows, maps;
    // Up to nine rounds. Each round presses the shortcut, times it to mapped and then to focused,
    // presses again to hide, and waits. A timeout on either showing step ends all rounds, while a
    // failed hide is ignored.
    for (int round = 0; round < 9 && panel; ++round) {
      const auto pressed = Clock::now();
      press_shortcut(d);
      if (!poll_until([&] { return viewable(d, panel); }, 5s)) break;
      maps.push_back(ms_since(pressed));
      if (!poll_until([&] { return active_window(d) == panel; }, 5s)) break;
      shows.push_back(ms_since(pressed));
      std::this_thread::sleep_for(200ms);
      press_shortcut(d);
      poll_until([&] { return !viewable(d, panel); }, 5s);
      std::this_thread::sleep_for(200ms);
    }
    if (!maps.empty()) {
      // The median is the element at size/2 after sorting: index 4 of 9 runs, or the upper middle
      // (index 2) of 4.
      std::sort(maps.begin(), maps.end());
      std::printf("%5d clips: shortcut to panel mapped:            median %6.1f ms, min %6.1f, max %6.1f (%zu runs)\n",
                  clips, maps[maps.size() / 2], maps.front(), maps.back(), maps.size());
    }
    if (!shows.empty()) {
      std::sort(shows.begin(), shows.end());
      std::printf("%5d clips: shortcut to panel shown and focused: median %6.1f ms, min %6.1f, max %6.1f (%zu runs)\n",
                  clips, shows[shows.size() / 2], shows.front(), shows.back(), shows.size());
    }
  }
  // SIGTERM, then waitpid reaps the child so the next launch does not overlap it.
  kill(pid, SIGTERM);
  waitpid(pid, nullptr, 0);
  // The web processes can still be writing their files for a moment.
  for (int attempt = 0; attempt < 50 && (fs::remove_all(root, ec), ec); ++attempt) std::this_thread::sleep_for(100ms);
}

}  // namespace

// Exit code 2 for missing arguments, 1 without a display.
int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: app_bench <path of tessary>\n");
    return 2;
  }
  Display* d = XOpenDisplay(nullptr);
  if (!d) {
    std::fprintf(stderr, "app_bench: no X display (run under scripts/desktop.sh)\n");
    return 1;
  }
  // Installed before any grab, so the BadAccess in shortcut_taken is recorded instead of ending
  // the process.
  XSetErrorHandler(on_x_error);
  // Three launches each: one start on a loaded machine says little.
  for (int clips : {0, 10'000})
    for (int launch = 0; launch < 3; ++launch) run_case(d, argv[1], clips);
  XCloseDisplay(d);
  return 0;
}
