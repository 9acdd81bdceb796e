#pragma once
// The keystrokes of a paste: wait for the target to come to the front, let go
// of the modifiers the user still holds, type Ctrl+V, and log what happened.
// Runs on the blocking pool because it sleeps and polls.

#include <chrono>
#include <optional>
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

// Held modifiers first (key-ups), then Ctrl down, V down, V up, Ctrl up.
std::vector<platform::KeyInput> paste_keystrokes(platform::Input& input);

// "None", or "Some(Focus(<handle as a signed decimal>))".
std::string describe_focus(const std::optional<Focus>& focus);

std::string paste_log_line(const std::optional<Focus>& target, const std::optional<Focus>& frontmost,
                           std::uint64_t after_ms, const Status& posted);

// Uses the platform's windows, input and sleeper (whose clock `started` was
// read from). Fails with "failed to send Ctrl+V" when not every key went out.
Status paste_worker(const platform::Platform& platform, std::optional<Focus> target, SteadyTime started);

// Runs paste_worker on the runtime's blocking pool. The outer error says the
// worker did not run to its end; the inner status is the worker's own.
asio::awaitable<Result<Status>> spawn_paste_worker(TaskRuntime& runtime, platform::Platform platform,
                                                   std::optional<Focus> target, SteadyTime started);

}  // namespace tessary
