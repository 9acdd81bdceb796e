#pragma once
// The UI thread is the one that built the application and runs its loop.
// Every GTK and WebKit call belongs to it; other threads post work to it.

#include <chrono>
#include <functional>

namespace tessary::shell {

// Marks the calling thread as the UI thread (the builder does this).
void mark_main_thread();
bool on_main_thread();

// Runs `fn` at once on the UI thread, or posts it from any other thread.
void run_on_main_thread(std::function<void()> fn);

// As above, then waits at most `timeout` for it to finish. True when it ran
// in time; on the UI thread it always runs at once.
bool run_on_main_thread_and_wait(std::function<void()> fn, std::chrono::milliseconds timeout);

}  // namespace tessary::shell
