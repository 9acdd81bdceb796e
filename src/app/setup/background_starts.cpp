/*
 * Provides the program's real background starts and the means to stop them. The clipboard and
 * screenshot watchers share one capture context, which is built on first use and kept until the
 * process ends. Each watcher's thread is recorded in a mutex-guarded list, so
 * stop_program_watchers can stop them all within one deadline. The update check starts its own
 * thread, which is not kept in that list.
 */
#include <algorithm>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "base/fatal.h"
#include "capture/capture_context.h"
#include "capture/clipboard_watcher.h"
#include "capture/screenshot_watcher.h"
#include "clipboard/imaging_codec.h"
#include "state/log.h"
#include "app/paste/clip_write.h"
#include "app/setup/app_setup.h"
#include "app/update/update_check.h"
#include "links/link_preview_task.h"
#include "recognition/recognize_text.h"

namespace tessary {

namespace {

// One context for both watchers, alive until the process ends.
CaptureContext& capture_context(App& app) {
  // Built once, on the first call; later calls reuse it and their `app` is ignored. The App, its
  // state and emitter must therefore outlive every watcher.
  static CaptureContext* context = [&app] {
    AppState& state = app.state();
    Emitter& emitter = app.emitter();
    auto* c = new CaptureContext{state, emitter, app.platform(), imaging_codec(), {}, {}, {}, {}, {}};
    c->start_link_preview = [&app, &state, &emitter](std::uint64_t id, std::string url) {
      // Each preview fetch is posted to the worker pool, with the id copied and the URL moved into
      // the task.
      app.runtime().spawn([&state, &emitter, id, url = std::move(url)]() mutable {
        fetch_link_preview(state, emitter, id, std::move(url));
      });
    };
    c->start_recognition = recognition_starter(*state.store, emitter);
    c->stand_by_clip = [&state, platform = app.platform()](std::uint64_t clip_id, std::uint64_t since) {
      return stand_by_clip(state, platform, clip_id, since);
    };
    c->clip_served = [&state, platform = app.platform()](std::uint64_t kept_for, std::uint64_t sequence) {
      note_clip_served(state, platform, kept_for, sequence);
    };
    return c;
  }();
  return *context;
}

struct Watchers {
  std::mutex mu;
  std::vector<StoppableThread> threads;
};

Watchers& watchers() {
  // Never deleted, so threads still running at exit never find the list destroyed.
  static Watchers* running = new Watchers;  // alive until the process ends, as the threads are
  return *running;
}

void keep(StoppableThread thread) {
  std::lock_guard<std::mutex> g(watchers().mu);
  watchers().threads.push_back(std::move(thread));
}

}  // namespace

BackgroundStarts program_background_starts() {
  BackgroundStarts starts;
  starts.clipboard_watcher = [](App& app) { keep(start_clipboard_watcher(capture_context(app))); };
  starts.screenshot_watcher = [](App& app) { keep(start_screenshot_watcher(capture_context(app))); };
  starts.update_check = [](App& app) {
    // A build that names no update endpoint and key checks nothing and says
    // nothing about it.
    if (!app.host().updates_configured()) return;
    if (Status s = start_update_check_thread(app.update_services()); !s) fatal_stop("failed to spawn thread");
  };
  return starts;
}

bool stop_program_watchers(std::chrono::milliseconds limit) {
  std::lock_guard<std::mutex> g(watchers().mu);
  // Every thread is asked to stop before any is waited on, so they wind down together instead of
  // one after another.
  for (auto& thread : watchers().threads) thread.request_stop();
  const auto deadline = std::chrono::steady_clock::now() + limit;
  bool all = true;
  for (auto& thread : watchers().threads) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    // Each wait gets what is left of the shared deadline, never less than zero. Keeping `&& all`
    // last means every thread's stop is still called after one has failed.
    all = thread.stop(std::max(left, std::chrono::milliseconds(0))) && all;
  }
  return all;
}

}  // namespace tessary
