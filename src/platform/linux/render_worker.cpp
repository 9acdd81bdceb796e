/*
 * Makes offered data for the engine thread: bytes already given, or still held by a transfer, go
 * to `done` at once. Otherwise the request waits on its Rendering under a ticket, and the first
 * waiter queues the one job for it on a lazily started worker thread. That thread calls `render`
 * and posts the result back. Rendering state is touched only on the engine thread, and the worker
 * shares only `jobs_` and `stopping_` under `mu_`.
 */
#include "platform/linux/render_worker.h"

#include <pthread.h>

#include <exception>
#include <new>

namespace tessary::x11 {

SharedBytes at_hand(const OfferedData& data) {
  if (data.bytes) return data.bytes;
  // `made` is weak, so this gives null once the last transfer holding the rendered bytes has let
  // go.
  return data.rendering ? data.rendering->made.lock() : nullptr;
}

std::uint64_t RenderWorker::request(const std::string& target, const OfferedData& data, Done done) {
  if (SharedBytes bytes = at_hand(data)) {
    done(bytes);
    return 0;
  }
  // The owner gives rendered data its Rendering as it takes the offer.
  if (!data.render || !data.rendering) {
    done(nullptr);
    return 0;
  }
  Rendering& r = *data.rendering;
  // Pre-increment makes the first ticket 1, leaving 0 to mean answered at once.
  const std::uint64_t ticket = ++r.tickets;
  r.waiting.emplace(ticket, std::move(done));
  // A request arriving mid-render only joins `waiting`, so one rendering serves all of them.
  if (r.under_way) return ticket;
  r.under_way = true;
  std::lock_guard lock(mu_);
  if (stopping_) return ticket;
  jobs_.push_back(Job{target, data.render, data.rendering});
  if (!thread_.joinable()) thread_ = std::thread([this] { run(); });
  wake_.notify_one();
  return ticket;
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
      // Jobs still queued are dropped unstarted.
      if (stopping_) return;
      job = std::move(jobs_.front());
      jobs_.pop_front();
    }
    SharedBytes bytes;
    std::string failure;
    // Whatever a rendering throws stays on this thread: the ones waiting
    // for it are refused and the program goes on.
    try {
      bytes = job.render();
      if (!bytes) failure = "it could not be made";
    } catch (const std::bad_alloc&) {
      failure = "out of memory";
    } catch (const std::exception& e) {
      failure = *e.what() ? e.what() : "an unknown error";
    } catch (...) {
      failure = "an unknown error";
    }
    job.render = nullptr;
    post_([job = std::move(job), bytes = std::move(bytes), failure, report = report_] {
      Rendering& r = *job.rendering;
      r.under_way = false;
      r.made = bytes;
      if (!bytes && report) {
        report("clipboard: could not serve " + job.target + " to the programs that asked for it: " + failure);
      }
      // Moving the waiters out first means a `done` that asks again lands in a fresh map and
      // starts a new job, not this loop.
      auto waiting = std::move(r.waiting);
      r.waiting.clear();
      for (auto& [ticket, done] : waiting) done(bytes);
    });
  }
}

}  // namespace tessary::x11
