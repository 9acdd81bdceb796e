/*
 * Runs the background search for a newer release. The loop calls check_and_download_update, which
 * asks the updater to check, download and verify, then stores the package in the shared pending
 * slot. Once a package is kept, the loop emits the version once as "update-ready" and ends;
 * restart_app later takes that package out under the same lock.
 */
#include "app/update/update_check.h"

#include <pthread.h>

#include <thread>

#include "base/text.h"
#include "state/log.h"

namespace tessary {

bool sleep_between_checks(std::chrono::seconds pause) {
  std::this_thread::sleep_for(pause);
  return true;
}

Result<std::optional<std::string>> check_and_download_update(const UpdateServices& services) {
  auto updater = services.updater();
  if (!updater) return Error{updater.error()};
  auto found = updater->check();
  if (!found) return Error{found.error()};
  // No newer release gives an empty optional, which the loop answers with a pause before the next
  // check.
  if (!found->has_value()) return std::optional<std::string>{};
  updater::Update& update = **found;

  auto package = updater->download(update);
  if (!package) return Error{package.error()};
  if (auto verified = updater->verify(*package, update); !verified) return Error{verified.error()};

  std::string version = update.version;
  {
    // Replaces any package kept earlier; restart_app holds this same lock while it installs.
    auto slot = services.pending->slot.lock();
    *slot = UpdatePackage(std::move(update), std::move(*package));
  }
  return std::optional<std::string>(std::move(version));
}

void update_check_loop(const UpdateServices& services) {
  // Tests inject a sleep that can end the loop.
  const std::function<bool(std::chrono::seconds)> sleep =
      services.sleep ? services.sleep : sleep_between_checks;
  for (;;) {
    auto result = check_and_download_update(services);
    if (result && result->has_value()) {
      std::string payload;
      append_json_string(payload, **result);
      services.emitter->emit("update-ready", std::move(payload));
      return;
    }
    // Failures are logged, then retried after the pause.
    if (!result) log_stderr("update check failed: " + result.error());
    if (!sleep(services.interval)) return;
  }
}

Status start_update_check_thread(UpdateServices services) {
  try {
    // The services are moved into the thread, so the detached thread owns its copy.
    std::thread thread([services = std::move(services)] {
      pthread_setname_np(pthread_self(), "update-check");
      update_check_loop(services);
    });
    thread.detach();
  } catch (const std::system_error& e) {
    return error(std::string("could not start the update check: ") + e.what());
  }
  return {};
}

}  // namespace tessary
