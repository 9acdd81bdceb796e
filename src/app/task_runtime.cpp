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
  guard_.reset();
  context_.stop();
  for (auto& t : threads_) t.join();
}

TaskRuntime::TaskRuntime(unsigned workers, unsigned blocking)
    : workers_("tessary-rt-", std::max(1u, workers)), blocking_("tessary-blk-", std::max(1u, blocking)) {}

std::unique_ptr<TaskRuntime> TaskRuntime::create_default() {
  unsigned cores = std::max(2u, std::thread::hardware_concurrency());
  return std::make_unique<TaskRuntime>(cores, 8);
}

}  // namespace tessary
