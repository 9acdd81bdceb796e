#include "base/stoppable_thread.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include <atomic>
#include <chrono>
#include <future>
#include <string>
#include <thread>

namespace tessary {
namespace {

using namespace std::chrono_literals;

TEST(StoppableThread, RunsNamedUntilAskedAndStopWaitsForTheRoundUnderWay) {
  std::promise<std::string> name;
  std::promise<void> in_round;
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::atomic<bool> returned{false};
  auto thread = StoppableThread::start("a-name-longer-than-fifteen", [&](const std::stop_token& stop) {
    char buf[16] = {};
    pthread_getname_np(pthread_self(), buf, sizeof buf);
    name.set_value(buf);
    while (!stop.stop_requested()) std::this_thread::sleep_for(1ms);
    // The round that was under way when the stop came.
    in_round.set_value();
    released.wait();
    returned = true;
  });
  ASSERT_TRUE(thread.ok()) << thread.error();
  EXPECT_EQ(name.get_future().get(), "a-name-longer-t");

  // Busy past the limit: said so, and the thread is left running.
  EXPECT_FALSE(thread->stop(50ms));
  in_round.get_future().wait();
  EXPECT_FALSE(returned);
  release.set_value();
  EXPECT_TRUE(thread->stop(30s));
  EXPECT_TRUE(returned);
}

}  // namespace
}  // namespace tessary
