#include "app/paste/paste_worker.h"

#include <array>
#include <exception>

#include <asio/co_spawn.hpp>
#include <asio/use_awaitable.hpp>

#include "capture/foreground_window.h"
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

void wait_for_target(const platform::Platform& platform, Focus target) {
  platform::Sleeper& sleeper = *platform.sleeper;
  const auto deadline = sleeper.now() + kTargetWait;
  for (;;) {
    if (foreground_app_window(*platform.windows) == target) break;
    if (sleeper.now() >= deadline) break;
    sleeper.sleep(kTargetPoll);
  }
}

}  // namespace

std::vector<platform::KeyInput> paste_keystrokes(platform::Input& input) {
  std::vector<platform::KeyInput> keys;
  for (platform::VirtualKey key : kReleasedFirst) {
    if (input.is_key_down(key)) keys.push_back({key, true});
  }
  keys.push_back({platform::kVkControl, false});
  keys.push_back({platform::kVkV, false});
  keys.push_back({platform::kVkV, true});
  keys.push_back({platform::kVkControl, true});
  return keys;
}

std::string describe_focus(const std::optional<Focus>& focus) {
  if (!focus) return "None";
  return "Some(Focus(" + std::to_string(static_cast<std::int64_t>(focus->window)) + "))";
}

std::string paste_log_line(const std::optional<Focus>& target, const std::optional<Focus>& frontmost,
                           std::uint64_t after_ms, const Status& posted) {
  return "paste target=" + describe_focus(target) + " frontmost=" + describe_focus(frontmost) +
         " after=" + std::to_string(after_ms) + "ms trusted=true post_events=true posted=" +
         (posted ? std::string("Ok(())") : "Err(" + json::debug_quoted(posted.error()) + ")");
}

Status paste_worker(const platform::Platform& platform, std::optional<Focus> target, SteadyTime started) {
  if (target) {
    wait_for_target(platform, *target);
    platform.sleeper->sleep(kSettlePause);
  } else {
    platform.sleeper->sleep(kNoTargetPause);
  }
  const std::optional<Focus> frontmost = foreground_app_window(*platform.windows);

  const std::vector<platform::KeyInput> keys = paste_keystrokes(*platform.input);
  Status posted;
  if (platform.input->send_input(keys) != keys.size()) posted = error("failed to send Ctrl+V");

  const auto elapsed = platform.sleeper->now() - started;
  const std::uint64_t after =
      elapsed.count() < 0 ? 0
                          : static_cast<std::uint64_t>(
                                std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count());
  log_line(paste_log_line(target, frontmost, after, posted));
  return posted;
}

asio::awaitable<Result<Status>> spawn_paste_worker(TaskRuntime& runtime, platform::Platform platform,
                                                   std::optional<Focus> target, SteadyTime started) {
  try {
    Status sent = co_await asio::co_spawn(
        runtime.blocking_executor(),
        [platform, target, started]() -> asio::awaitable<Status> {
          co_return paste_worker(platform, target, started);
        },
        asio::use_awaitable);
    co_return Result<Status>(std::move(sent));
  } catch (const std::exception& e) {
    co_return Result<Status>(error(std::string("paste worker failed: ") + e.what()));
  }
}

}  // namespace tessary
