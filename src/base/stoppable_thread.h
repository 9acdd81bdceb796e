#pragma once
// A named background thread that runs until it is asked to stop. Its body
// looks at the stop token between rounds of work; stopping waits a bounded
// time for the round under way, and a thread still busy then is left to end
// with the process.

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <stop_token>
#include <string>

#include "base/result.h"

namespace tessary {

class StoppableThread {
 public:
  using Body = std::function<void(const std::stop_token&)>;

  // `name` is cut to the system's 15 characters. Fails when no thread can
  // be started.
  static Result<StoppableThread> start(const std::string& name, Body body);

  // Asks the body to return, without waiting: several threads then stop
  // side by side.
  void request_stop() { shared_->source.request_stop(); }
  // Asks the body to return and waits up to `limit` for it; true when it
  // did. May be called again.
  bool stop(std::chrono::milliseconds limit);

 private:
  struct Shared {
    std::stop_source source;
    std::mutex mu;
    std::condition_variable ended_cv;
    bool ended = false;
  };
  explicit StoppableThread(std::shared_ptr<Shared> shared) : shared_(std::move(shared)) {}
  // Shared with the thread, which may outlive this handle.
  std::shared_ptr<Shared> shared_;
};

}  // namespace tessary
