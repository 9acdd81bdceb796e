#include "platform/linux/x11_errors.h"

#include <algorithm>
#include <mutex>
#include <vector>

namespace tessary::x11 {
namespace {

std::mutex g_mutex;
XErrorHandler g_previous = nullptr;
std::vector<Display*> g_ours;
thread_local ErrorTrap* t_trap = nullptr;

}  // namespace

int on_x_error(Display* display, XErrorEvent* event) {
  for (ErrorTrap* trap = t_trap; trap != nullptr; trap = trap->outer_) {
    // An error comes in with the next reply, maybe under a later trap: one
    // of a request made before a trap is not that trap's (a window gone
    // since it was sent something would fail the next call to a live one).
    if (trap->display_ != display || event->serial < trap->first_request_) continue;
    if (trap->code_ == 0) trap->code_ = event->error_code;
    return 0;
  }
  XErrorHandler previous = nullptr;
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    if (std::find(g_ours.begin(), g_ours.end(), display) != g_ours.end()) return 0;
    previous = g_previous;
  }
  // Not ours: whoever handled errors before us decides.
  if (previous != nullptr) return previous(display, event);
  return 0;
}

void install_error_handler() {
  std::lock_guard<std::mutex> lock(g_mutex);
  // GTK installs its own handler when it opens its display and around its
  // own error traps; whatever is there now is chained behind ours.
  XErrorHandler previous = XSetErrorHandler(on_x_error);
  if (previous != on_x_error) g_previous = previous;
}

void adopt_display(Display* display) {
  install_error_handler();
  std::lock_guard<std::mutex> lock(g_mutex);
  g_ours.push_back(display);
}

void release_display(Display* display) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_ours.erase(std::remove(g_ours.begin(), g_ours.end(), display), g_ours.end());
}

ErrorTrap::ErrorTrap(Display* display)
    : display_(display), outer_(t_trap), first_request_(NextRequest(display)) {
  install_error_handler();
  t_trap = this;
}

ErrorTrap::~ErrorTrap() { t_trap = outer_; }

bool ErrorTrap::failed() {
  XSync(display_, False);
  return code_ != 0;
}

}  // namespace tessary::x11
