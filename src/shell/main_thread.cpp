/*
 * A process-wide atomic holds the UI thread's id. Calls made on that thread run inline; calls from
 * other threads are boxed and posted to GLib's default main context, which runs each one once and
 * then deletes its box. The waiting form adds a shared completion flag.
 */
#include "shell/main_thread.h"

#include <glib.h>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

namespace tessary::shell {
namespace {

// A default id matches no running thread, so until the UI thread is marked, every call is posted.
std::atomic<std::thread::id> g_main_thread{};

gboolean run_once(gpointer data) {
  (*static_cast<std::function<void()>*>(data))();
  return G_SOURCE_REMOVE;
}

void destroy(gpointer data) { delete static_cast<std::function<void()>*>(data); }

}  // namespace

void mark_main_thread() { g_main_thread = std::this_thread::get_id(); }

bool on_main_thread() { return g_main_thread.load() == std::this_thread::get_id(); }

void run_on_main_thread(std::function<void()> fn) {
  if (on_main_thread()) {
    fn();
    return;
  }
  auto* boxed = new std::function<void()>(std::move(fn));
  g_main_context_invoke_full(g_main_context_default(), G_PRIORITY_DEFAULT, run_once, boxed, destroy);
}

bool run_on_main_thread_and_wait(std::function<void()> fn, std::chrono::milliseconds timeout) {
  if (on_main_thread()) {
    fn();
    return true;
  }
  struct Done {
    std::mutex m;
    std::condition_variable cv;
    bool done = false;
  };
  // Shared with the posted task, so the task can still set the flag after a caller that gave up
  // has returned.
  auto done = std::make_shared<Done>();
  run_on_main_thread([fn = std::move(fn), done] {
    fn();
    std::lock_guard<std::mutex> g(done->m);
    done->done = true;
    done->cv.notify_all();
  });
  std::unique_lock<std::mutex> lock(done->m);
  // This returns false on timeout, and the posted function still runs later.
  return done->cv.wait_for(lock, timeout, [&] { return done->done; });
}

}  // namespace tessary::shell
