#pragma once
// The setup sequence: runs once on the UI thread, on the event loop's first
// turn, and brings the native core up in a fixed order.

#include <chrono>
#include <functional>
#include <string_view>

#include "base/result.h"
#include "app/app.h"

namespace tessary {

inline constexpr std::string_view kAppIdentifier = "com.morwick.tessary";

// The long-lived background work started last: each starts a detached,
// named thread. Tests replace them.
struct BackgroundStarts {
  std::function<void(App&)> clipboard_watcher;
  std::function<void(App&)> screenshot_watcher;
  std::function<void(App&)> update_check;
};

// The program's own: the clipboard watcher, the screenshot watcher (sharing
// one capture context) and the update check.
BackgroundStarts program_background_starts();
// Asks the watchers those started to stop, and waits up to `limit` in all
// for them to finish what they are taking; false when one is still busy.
bool stop_program_watchers(std::chrono::milliseconds limit);

// Fails with the failing step's error text; falls back where it can (missing
// settings, an unanswered login-item query, a stored shortcut that cannot be
// registered).
Status app_setup(App& app, const BackgroundStarts& starts);

}  // namespace tessary
