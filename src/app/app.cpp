/*
 * Holds the process-wide handle. A mutex guards the two managed records, and each is set once: a
 * second attempt leaves the first in place. The task runtime is built lazily under a once flag.
 * try_state hands out a copy of the shared pointer taken under the lock.
 */
#include "app/app.h"

#include <cstdio>
#include <cstdlib>

#include "base/fatal.h"

namespace tessary {

App::App(std::shared_ptr<AppHost> host, platform::Platform platform)
    : host_(std::move(host)), platform_(platform), emitter_(host_->emitter()) {}

bool App::manage(std::shared_ptr<AppState> state) {
  std::lock_guard<std::mutex> g(mu_);
  if (state_) return false;
  state_ = std::move(state);
  return true;
}

bool App::manage(std::shared_ptr<PendingUpdate> pending) {
  std::lock_guard<std::mutex> g(mu_);
  if (pending_) return false;
  pending_ = std::move(pending);
  return true;
}

AppState& App::state() {
  auto s = try_state();
  if (!s) fatal_stop("state() called before the state was managed: tessary::AppState");
  return *s;
}

std::shared_ptr<AppState> App::try_state() {
  std::lock_guard<std::mutex> g(mu_);
  return state_;
}

std::shared_ptr<PendingUpdate> App::shared_pending_update() {
  std::lock_guard<std::mutex> g(mu_);
  if (!pending_) fatal_stop("state() called before the state was managed: tessary::PendingUpdate");
  return pending_;
}

PendingUpdate& App::pending_update() { return *shared_pending_update(); }

TaskRuntime& App::runtime() {
  // call_once makes concurrent first callers wait until one of them has created the runtime; later
  // calls only read runtime_.
  std::call_once(runtime_once_, [this] { runtime_ = TaskRuntime::create_default(); });
  return *runtime_;
}

UpdateServices App::update_services() {
  UpdateServices services;
  auto host = host_;
  // The lambdas capture a copy of the host pointer, so the services keep the host alive even if
  // they outlive this handle.
  services.updater = [host] { return host->updater(); };
  // This is read now rather than inside a lambda, so calling update_services before the pending
  // record is managed is a fatal stop at once.
  services.pending = shared_pending_update();
  services.emitter = emitter_;
  services.sleep = sleep_between_checks;
  services.restart = [host] { host->restart(); };
  return services;
}


}  // namespace tessary
