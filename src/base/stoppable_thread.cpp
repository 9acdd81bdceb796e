/*
 * A detached thread reports its end through shared state. stop() requests the stop, then waits a
 * bounded time on a condition variable.
 */
#include "base/stoppable_thread.h"

#include <pthread.h>

#include <system_error>
#include <thread>

namespace tessary {

Result<StoppableThread> StoppableThread::start(const std::string& name, Body body) {
  auto shared = std::make_shared<Shared>();
  try {
    std::thread thread([shared, body = std::move(body), name = name.substr(0, 15)] {
      // Named by itself, so that its body always runs under its name.
      pthread_setname_np(pthread_self(), name.c_str());
      // The body runs until it returns after checking this token.
      body(shared->source.get_token());
      std::lock_guard<std::mutex> g(shared->mu);
      // This is set under the lock after the body returns, so a waiting stop() wakes.
      shared->ended = true;
      shared->ended_cv.notify_all();
    });
    thread.detach();
  } catch (const std::system_error& e) {
    return error("cannot start the thread " + name + ": " + e.what());
  }
  return StoppableThread(std::move(shared));
}

bool StoppableThread::stop(std::chrono::milliseconds limit) {
  request_stop();
  std::unique_lock<std::mutex> lock(shared_->mu);
  // wait_for returns the predicate, so this is false on timeout and true at once after the thread
  // has ended.
  return shared_->ended_cv.wait_for(lock, limit, [this] { return shared_->ended; });
}

}  // namespace tessary
