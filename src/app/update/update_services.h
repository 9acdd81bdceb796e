#pragma once
// What the update check and `restart_app` need from the application, each
// piece injectable so that tests can drive them.

#include <chrono>
#include <functional>
#include <memory>

#include "base/emitter.h"
#include "base/result.h"
#include "app/pending_update.h"
#include "shell/updater/updater.h"

namespace tessary {

// The pause after a check that found nothing or failed.
inline constexpr std::chrono::seconds kUpdateCheckInterval{14'400};

struct UpdateServices {
  // The shell's updater, with the configured endpoint, key and headers.
  std::function<Result<updater::Updater>()> updater;
  std::shared_ptr<PendingUpdate> pending;
  // Reaches every window.
  std::shared_ptr<Emitter> emitter;
  std::chrono::seconds interval = kUpdateCheckInterval;
  // Waits between two checks. Returning false ends the loop (tests only).
  std::function<bool(std::chrono::seconds)> sleep;
  // The shell's restart: starts the program again and ends this process.
  std::function<void()> restart;
};

// Sleeps the whole time; never ends the loop.
bool sleep_between_checks(std::chrono::seconds pause);

}  // namespace tessary
