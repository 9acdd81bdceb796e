/*
 * Decides and types the keystroke that pastes into the window in front, off the calling thread.
 * spawn_paste_worker hands paste_worker to the blocking pool. The worker waits for the target
 * window, picks the combination from the frontmost window's class with paste_keys_for, and builds
 * the key list with paste_keystrokes and add_combination. It sends that list through the sender
 * and logs the outcome with paste_log_line. A held modifier is released first, so the result is
 * the combination alone.
 */
#include "app/paste/paste_worker.h"

#include <array>
#include <exception>

#include <asio/co_spawn.hpp>
#include <asio/use_awaitable.hpp>

#include "base/text.h"
#include "capture/foreground_window.h"
#include "capture/window_class.h"
#include "state/json_cursor.h"
#include "state/log.h"

namespace tessary {

namespace {

// Modifiers that would turn Ctrl+V into another combination. Ctrl itself is
// pressed anyway.
constexpr std::array<platform::VirtualKey, 6> kReleasedFirst = {
    platform::kVkLShift, platform::kVkRShift, platform::kVkLMenu,
    platform::kVkRMenu,  platform::kVkLWin,   platform::kVkRWin,
};

// Returns whether or not the target came to the front. With a 600 ms limit and 4 ms polls that is
// at most about 150 checks; a target that never shows just costs the full wait.
void wait_for_target(const platform::Platform& platform, Focus target) {
  platform::Sleeper& sleeper = *platform.sleeper;
  const auto deadline = sleeper.now() + kTargetWait;
  for (;;) {
    if (foreground_app_window(*platform.windows) == target) break;
    if (sleeper.now() >= deadline) break;
    sleeper.sleep(kTargetPoll);
  }
}

// The Insert key's code, which the platform constants shown here do not give.
constexpr platform::VirtualKey kVkInsert = 0x2D;

// Window classes (WM_CLASS class, lower-cased) of terminals.
constexpr std::string_view kCtrlShiftV[] = {
    "xfce4-terminal", "gnome-terminal", "gnome-terminal-server", "org.gnome.console", "kgx", "tilix",
    "mate-terminal", "terminator", "guake", "tilda", "sakura", "lxterminal", "konsole", "yakuake",
    "kitty", "alacritty", "org.wezfurlong.wezterm", "foot", "qterminal", "terminology", "roxterm",
    "deepin-terminal", "io.elementary.terminal", "ptyxis",
};
// Compared after the kCtrlShiftV list, so a class on both lists would get Ctrl+Shift+V.
constexpr std::string_view kShiftInsert[] = {
    "xterm", "uxterm", "rxvt", "urxvt", "urxvt-unicode", "rxvt-unicode", "aterm",
};

// The combination itself: modifiers down, the key down and up, modifiers up.
void add_combination(std::vector<platform::KeyInput>& keys, std::initializer_list<platform::VirtualKey> modifiers,
                     platform::VirtualKey key) {
  // Modifiers are pressed in the given order and released in reverse: {Ctrl, Shift} with V gives
  // Ctrl down, Shift down, V down, V up, Shift up, Ctrl up.
  for (platform::VirtualKey m : modifiers) keys.push_back({m, false});
  keys.push_back({key, false});
  keys.push_back({key, true});
  for (auto m = std::rbegin(modifiers); m != std::rend(modifiers); ++m) keys.push_back({*m, true});
}

}  // namespace

// Exact matches only: "Konsole" becomes "konsole" and gets ctrl_shift_v, "XTerm" gets
// shift_insert. Any other class, the empty one included, gets ctrl_v.
PasteKeys paste_keys_for(std::string_view window_class) {
  const std::string name = ascii_lowercase(window_class);
  for (std::string_view c : kCtrlShiftV)
    if (name == c) return PasteKeys::ctrl_shift_v;
  for (std::string_view c : kShiftInsert)
    if (name == c) return PasteKeys::shift_insert;
  return PasteKeys::ctrl_v;
}

std::vector<platform::KeyInput> paste_keystrokes(platform::Input& input, PasteKeys paste) {
  std::vector<platform::KeyInput> keys;
  // Only key-ups are emitted for held modifiers, and they are not pressed again afterwards. If the
  // user still holds left Shift from the shortcut, the list starts with a left Shift up and then
  // the combination follows.
  for (platform::VirtualKey key : kReleasedFirst) {
    if (input.is_key_down(key)) keys.push_back({key, true});
  }
  switch (paste) {
    case PasteKeys::ctrl_v:
      add_combination(keys, {platform::kVkControl}, platform::kVkV);
      break;
    case PasteKeys::ctrl_shift_v:
      add_combination(keys, {platform::kVkControl, platform::kVkShift}, platform::kVkV);
      break;
    case PasteKeys::shift_insert:
      add_combination(keys, {platform::kVkShift}, kVkInsert);
      break;
  }
  return keys;
}

std::string describe_focus(const std::optional<Focus>& focus) {
  if (!focus) return "None";
  // The handle is widened to a signed 64-bit value, so it prints as a signed decimal.
  return "Some(Focus(" + std::to_string(static_cast<std::int64_t>(focus->window)) + "))";
}

std::string paste_log_line(const std::optional<Focus>& target, const std::optional<Focus>& frontmost,
                           std::uint64_t after_ms, const Status& posted) {
  return "paste target=" + describe_focus(target) + " frontmost=" + describe_focus(frontmost) +
         " after=" + std::to_string(after_ms) + "ms trusted=true post_events=true posted=" +
         (posted ? std::string("Ok(())") : "Err(" + json::debug_quoted(posted.error()) + ")");
}

// The pause after the target arrives gives the window time to settle before it gets keys. Without
// a target there is nothing to wait for, so a longer fixed pause is used instead.
Status paste_worker(const platform::Platform& platform, std::optional<Focus> target, SteadyTime started,
                    const KeySender& send) {
  if (target) {
    wait_for_target(platform, *target);
    platform.sleeper->sleep(kSettlePause);
  } else {
    platform.sleeper->sleep(kNoTargetPause);
  }
  const std::optional<Focus> frontmost = foreground_app_window(*platform.windows);

  // With no window in front there is no class to read, so plain Ctrl+V is used. Shift+Insert can
  // therefore only be chosen when frontmost is present, and the offer of the primary selection
  // relies on that.
  const PasteKeys paste =
      frontmost ? paste_keys_for(window_class_name(*platform.windows, frontmost->window)) : PasteKeys::ctrl_v;
  // Shift+Insert pastes the primary selection; without our clip there it
  // would paste whatever was selected last. The selection comes back once
  // the window in front took the paste.
  if (paste == PasteKeys::shift_insert) platform.clipboard->offer_as_primary(frontmost->window);

  const std::vector<platform::KeyInput> keys = paste_keystrokes(*platform.input, paste);
  // A partial send counts as a failure: posted starts as success and becomes an error only when
  // fewer keys went out than were built.
  const std::uint32_t sent = send ? send(keys) : platform.input->send_input(keys);
  Status posted;
  if (sent != keys.size()) posted = error("failed to send Ctrl+V");

  const auto elapsed = platform.sleeper->now() - started;
  // A negative elapsed time, meaning the sleeper's clock reads earlier than `started`, is logged
  // as 0 ms rather than wrapping to a huge unsigned value.
  const std::uint64_t after =
      elapsed.count() < 0 ? 0
                          : static_cast<std::uint64_t>(
                                std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count());
  log_line(paste_log_line(target, frontmost, after, posted));
  return posted;
}

asio::awaitable<Result<Status>> spawn_paste_worker(TaskRuntime& runtime, platform::Platform platform,
                                                   std::optional<Focus> target, SteadyTime started,
                                                   KeySender send) {
  try {
    Status sent = co_await asio::co_spawn(
        runtime.blocking_executor(),
        [platform, target, started, send = std::move(send)]() -> asio::awaitable<Status> {
          co_return paste_worker(platform, target, started, send);
        },
        asio::use_awaitable);
    co_return Result<Status>(std::move(sent));
  } catch (const std::exception& e) {
    // Any std::exception the spawned job throws comes back through the co_await. It is turned into
    // the outer error, leaving the inner status for the worker's own result.
    co_return Result<Status>(error(std::string("paste worker failed: ") + e.what()));
  }
}

}  // namespace tessary
