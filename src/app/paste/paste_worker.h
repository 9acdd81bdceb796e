#pragma once
// The keystrokes of a paste: wait for the target to come to the front, let go
// of the modifiers the user still holds, type the keystroke that pastes in
// that window (Ctrl+V, or a terminal's own), and log what happened. Runs on
// the blocking pool because it sleeps and polls.

#include <chrono>
#include <functional>
#include <optional>
#include <span>
#include <string_view>
#include <string>
#include <vector>

#include <asio/awaitable.hpp>

#include "base/result.h"
#include "state/app_state.h"
#include "app/task_runtime.h"
#include "platform/platform.h"

namespace tessary {

using SteadyTime = std::chrono::steady_clock::time_point;

inline constexpr std::chrono::milliseconds kTargetWait{600};
inline constexpr std::chrono::milliseconds kTargetPoll{4};
inline constexpr std::chrono::milliseconds kSettlePause{45};
inline constexpr std::chrono::milliseconds kNoTargetPause{80};

// How a window pastes the clipboard. Terminals take Ctrl+V as a control
// character: most paste with Ctrl+Shift+V, xterm and its kin paste the
// primary selection with Shift+Insert.
enum class PasteKeys { ctrl_v, ctrl_shift_v, shift_insert };

// By the window's class (its WM_CLASS class), compared without regard to case.
PasteKeys paste_keys_for(std::string_view window_class);

// Held modifiers first (key-ups), then the combination: Ctrl down, V down,
// V up, Ctrl up for Ctrl+V.
std::vector<platform::KeyInput> paste_keystrokes(platform::Input& input, PasteKeys keys = PasteKeys::ctrl_v);

// Sends synthesised keys; returns how many went out. The program's sender
// lets them past its own global shortcut, which Ctrl+Shift+V may be.
using KeySender = std::function<std::uint32_t(std::span<const platform::KeyInput>)>;

// "None", or "Some(Focus(<handle as a signed decimal>))".
std::string describe_focus(const std::optional<Focus>& focus);

std::string paste_log_line(const std::optional<Focus>& target, const std::optional<Focus>& frontmost,
                           std::uint64_t after_ms, const Status& posted);

// Uses the platform's windows, input, clipboard (the primary selection for
// Shift+Insert) and sleeper (whose clock `started` was read from); keys go
// through `send`, or straight to the platform's input without one. Fails
// with "failed to send Ctrl+V" when not every key went out.
Status paste_worker(const platform::Platform& platform, std::optional<Focus> target, SteadyTime started,
                    const KeySender& send = {});

// Runs paste_worker on the runtime's blocking pool. The outer error says the
// worker did not run to its end; the inner status is the worker's own.
asio::awaitable<Result<Status>> spawn_paste_worker(TaskRuntime& runtime, platform::Platform platform,
                                                   std::optional<Focus> target, SteadyTime started,
                                                   KeySender send = {});

}  // namespace tessary
