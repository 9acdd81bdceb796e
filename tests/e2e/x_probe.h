#pragma once
// What a user would see on the desktop, read straight from the X server.

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tessary::e2e {

// True when another client may not grab ctrl+shift+v on the root window
// (someone else holds it); nullopt when there is no display.
std::optional<bool> shortcut_taken_by_other();

// A managed top-level window that is mapped and viewable.
struct Shown {
  unsigned long id = 0;
  pid_t pid = -1;
  std::string title;
  int x = 0, y = 0, width = 0, height = 0;
};

// Every shown top-level, bottom of the stack first.
std::vector<Shown> shown_windows();
// The topmost shown window with this title, of `pid` unless it is -1.
std::optional<Shown> shown_window(const std::string& title, pid_t pid = -1);
int visible_top_levels(pid_t pid);

// The top-level that has the keyboard focus, as the window manager says.
std::optional<unsigned long> active_window();
// Asks the window manager to bring `window` to the front with the focus.
void activate(unsigned long window);

// Width and height of the screen in pixels.
std::pair<int, int> screen_size();
// What the screen shows in a rectangle (0xRRGGBB per pixel, row by row),
// the compositor's work included.
std::vector<std::uint32_t> screen_pixels(int x, int y, int width, int height);

// True while a pop-up menu of `pid` is shown and holds the keyboard.
bool menu_open(pid_t pid);

// True when the tray host (trayer's "panel" window) holds an embedded icon.
bool tray_has_icon();
// The tray icon window of `pid`, once embedded and shown.
std::optional<unsigned long> tray_icon(pid_t pid);

}  // namespace tessary::e2e
