/*
 * Runs a configuration-building function on a freshly created thread with a kContextStackSize
 * stack, waits for it and hands back its result. The job struct on the caller's stack carries the
 * function in and the result out; it stays valid because the caller joins before the struct goes
 * out of scope.
 */
#include "app/entry/context_thread.h"

#include <pthread.h>

#include <cstring>
#include <exception>
#include <string>

#include "app/app.h"
#include "base/fatal.h"

namespace tessary {

namespace {

struct ContextJob {
  const std::function<shell::AppConfig()>* body;
  std::optional<shell::AppConfig> result;
};

void* context_thread_main(void* arg) {
  auto* job = static_cast<ContextJob*>(arg);
  pthread_setname_np(pthread_self(), "app-context");
  try {
    job->result = (*job->body)();
  } catch (const std::exception&) {
    // A std::exception from the body becomes an empty result; other exception types are not caught
    // here.
    job->result.reset();
  }
  return nullptr;
}

}  // namespace

std::optional<shell::AppConfig> build_context_on_large_stack(const std::function<shell::AppConfig()>& body) {
  ContextJob job{&body, std::nullopt};
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, kContextStackSize);
  pthread_t thread;
  const int rc = pthread_create(&thread, &attr, context_thread_main, &job);
  pthread_attr_destroy(&attr);
  // pthread_create returns the error number instead of setting errno, hence strerror(rc).
  if (rc != 0) fatal_stop(std::string("unable to create thread with 8MiB stack: ") + std::strerror(rc));
  pthread_join(thread, nullptr);
  return std::move(job.result);
}

}  // namespace tessary
