#pragma once
// The shared task runtime: a pool of named worker threads for asynchronous
// commands and link previews, and a separate blocking pool for jobs that
// sleep (the paste worker). Both are Asio execution contexts. Blocking jobs
// that wait on the clipboard go one at a time, so that a clipboard that
// keeps them waiting holds one blocking thread, not all of them.

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <asio/any_io_executor.hpp>
#include <asio/executor_work_guard.hpp>
#include <asio/io_context.hpp>
#include <asio/post.hpp>
#include <asio/strand.hpp>

namespace tessary {

// A fixed number of threads running one io_context until destroyed.
class NamedPool {
 public:
  // Thread names are `prefix` + index, cut to the system's 15 characters.
  NamedPool(std::string prefix, unsigned threads);
  ~NamedPool();
  NamedPool(const NamedPool&) = delete;
  NamedPool& operator=(const NamedPool&) = delete;

  asio::any_io_executor executor() { return context_.get_executor(); }

  // The steps of taking the pool down, for a runtime that takes several
  // pools down together. Each may be called again. Queued work is not run.
  void stop();
  void join();
  // Destroys the queued work while the context still takes posts.
  void drop_queued();

 private:
  // Exposes the context's own first step of destruction.
  class Context : public asio::io_context {
   public:
    using asio::io_context::shutdown;
  };

  Context context_;
  asio::executor_work_guard<asio::io_context::executor_type> guard_;
  std::vector<std::thread> threads_;
};

// The pools post into each other (a paste task waits on the blocking pool,
// which resumes it on a worker), so the runtime stops both, joins every
// thread and drops the work left in both before it destroys either.
class TaskRuntime {
 public:
  TaskRuntime(unsigned workers, unsigned blocking);
  ~TaskRuntime();
  TaskRuntime(const TaskRuntime&) = delete;
  TaskRuntime& operator=(const TaskRuntime&) = delete;

  // Sized after the machine: one worker per core (at least 2), 8 blocking threads.
  static std::unique_ptr<TaskRuntime> create_default();

  asio::any_io_executor executor() { return workers_.executor(); }
  asio::any_io_executor blocking_executor() { return blocking_.executor(); }
  // On the blocking pool, one job at a time, in the order they were posted.
  asio::any_io_executor ordered_executor() { return ordered_; }

  template <typename F>
  void spawn(F&& task) {
    asio::post(workers_.executor(), std::forward<F>(task));
  }
  template <typename F>
  void spawn_blocking(F&& job) {
    asio::post(blocking_.executor(), std::forward<F>(job));
  }
  template <typename F>
  void spawn_ordered(F&& job) {
    asio::post(ordered_, std::forward<F>(job));
  }

 private:
  NamedPool workers_;
  NamedPool blocking_;
  asio::strand<asio::any_io_executor> ordered_;
};

}  // namespace tessary
