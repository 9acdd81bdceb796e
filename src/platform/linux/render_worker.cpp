#include "platform/linux/render_worker.h"

#include <pthread.h>

#include <new>

namespace tessary::x11 {

SharedBytes at_hand(const OfferedData& data) {
  if (data.bytes) return data.bytes;
  return data.rendering ? data.rendering->made.lock() : nullptr;
}

void RenderWorker::request(const std::string& target, const OfferedData& data, Done done) {
  if (SharedBytes bytes = at_hand(data)) {
    done(bytes);
    return;
  }
  // The owner gives rendered data its Rendering as it takes the offer.
  if (!data.render || !data.rendering) {
    done(nullptr);
    return;
  }
  data.rendering->waiting.push_back(std::move(done));
  if (data.rendering->under_way) return;
  data.rendering->under_way = true;
  std::lock_guard lock(mu_);
  if (stopping_) return;
  jobs_.push_back(Job{target, data.render, data.rendering});
  if (!thread_.joinable()) thread_ = std::thread([this] { run(); });
  wake_.notify_one();
}

void RenderWorker::stop() {
  {
    std::lock_guard lock(mu_);
    stopping_ = true;
    jobs_.clear();
  }
  wake_.notify_one();
  if (thread_.joinable()) thread_.join();
}

void RenderWorker::run() {
  pthread_setname_np(pthread_self(), "x11-render");
  for (;;) {
    Job job;
    {
      std::unique_lock lock(mu_);
      wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
      if (stopping_) return;
      job = std::move(jobs_.front());
      jobs_.pop_front();
    }
    SharedBytes bytes;
    std::string failure;
    try {
      bytes = job.render();
      if (!bytes) failure = "it could not be made";
    } catch (const std::bad_alloc&) {
      failure = "out of memory";
    }
    job.render = nullptr;
    post_([job = std::move(job), bytes = std::move(bytes), failure, report = report_] {
      Rendering& r = *job.rendering;
      r.under_way = false;
      r.made = bytes;
      if (!bytes && report) {
        report("clipboard: could not serve " + job.target + " to the programs that asked for it: " + failure);
      }
      std::vector<Done> waiting = std::move(r.waiting);
      r.waiting.clear();
      for (Done& done : waiting) done(bytes);
    });
  }
}

}  // namespace tessary::x11
