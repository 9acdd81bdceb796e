#include "app/task_runtime.h"

#include <pthread.h>

#include <algorithm>

namespace tessary {

NamedPool::NamedPool(std::string prefix, unsigned threads) : guard_(asio::make_work_guard(context_)) {
  threads_.reserve(threads);
  for (unsigned i = 0; i < threads; ++i) {
    std::string name = (prefix + std::to_string(i)).substr(0, 15);
    threads_.emplace_back([this, name] {
      pthread_setname_np(pthread_self(), name.c_str());
      context_.run();
    });
  }
}

NamedPool::~NamedPool() {
  stop();
  join();
}

void NamedPool::stop() {
  guard_.reset();
  context_.stop();
}

void NamedPool::join() {
  for (auto& t : threads_) {
    if (t.joinable()) t.join();
  }
}

void NamedPool::drop_queued() { context_.shutdown(); }

TaskRuntime::TaskRuntime(unsigned workers, unsigned blocking)
    : workers_("tessary-rt-", std::max(1u, workers)),
      blocking_("tessary-blk-", std::max(1u, blocking)),
      ordered_(asio::make_strand(blocking_.executor())) {}

// A dropped coroutine unwinds by posting into the pool it came from, so the
// queued work of both goes while both contexts still exist.
TaskRuntime::~TaskRuntime() {
  workers_.stop();
  blocking_.stop();
  workers_.join();
  blocking_.join();
  workers_.drop_queued();
  blocking_.drop_queued();
}

std::unique_ptr<TaskRuntime> TaskRuntime::create_default() {
  unsigned cores = std::max(2u, std::thread::hardware_concurrency());
  return std::make_unique<TaskRuntime>(cores, 8);
}

}  // namespace tessary
