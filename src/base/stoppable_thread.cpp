#include "base/stoppable_thread.h"

#include <pthread.h>

#include <system_error>
#include <thread>

namespace tessary {

Result<StoppableThread> StoppableThread::start(const std::string& name, Body body) {
  auto shared = std::make_shared<Shared>();
  try {
    std::thread thread([shared, body = std::move(body)] {
      body(shared->source.get_token());
      std::lock_guard<std::mutex> g(shared->mu);
      shared->ended = true;
      shared->ended_cv.notify_all();
    });
    pthread_setname_np(thread.native_handle(), name.substr(0, 15).c_str());
    thread.detach();
  } catch (const std::system_error& e) {
    return error("cannot start the thread " + name + ": " + e.what());
  }
  return StoppableThread(std::move(shared));
}

bool StoppableThread::stop(std::chrono::milliseconds limit) {
  request_stop();
  std::unique_lock<std::mutex> lock(shared_->mu);
  return shared_->ended_cv.wait_for(lock, limit, [this] { return shared_->ended; });
}

}  // namespace tessary
