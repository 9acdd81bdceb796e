#include <pthread.h>

#include <atomic>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <utility>

#include <gtest/gtest.h>

#include "app_fixture.h"

namespace tessary {
namespace {

using testing_support::AppTest;

std::string thread_name() {
  char name[16] = {};
  pthread_getname_np(pthread_self(), name, sizeof name);
  return name;
}

class RuntimeTest : public AppTest {};

bool stopped(const asio::any_io_executor& pool) {
  return pool.target<asio::io_context::executor_type>()->context().stopped();
}

// A job that, dropped unrun, posts `then` into another pool as it goes, the
// way an abandoned coroutine hands its unwinding to the pool it came from.
class PostsWhenDropped {
 public:
  PostsWhenDropped(asio::any_io_executor to, std::function<void()> then) : to_(std::move(to)), then_(std::move(then)) {}
  PostsWhenDropped(PostsWhenDropped&& other) noexcept
      : to_(std::move(other.to_)), then_(std::move(other.then_)), armed_(std::exchange(other.armed_, false)) {}
  ~PostsWhenDropped() {
    if (armed_) asio::post(to_, std::move(then_));
  }
  void operator()() { armed_ = false; }

 private:
  asio::any_io_executor to_;
  std::function<void()> then_;
  bool armed_ = true;
};

// In each pool, a task still running when the runtime goes posts into the
// other pool once its own has stopped, and the job queued behind it posts
// there as it is dropped. Run under the thread and address sanitizers, this
// shows any post into a pool already destroyed.
TEST(TaskRuntimeTest, NoThreadPostsIntoAPoolThatIsGone) {
  auto token = std::make_shared<int>(0);
  const std::weak_ptr<int> watch = token;
  std::atomic<int> ran{0};
  {
    TaskRuntime rt(1, 1);
    std::atomic<int> running{0};
    const std::pair<asio::any_io_executor, asio::any_io_executor> directions[] = {
        {rt.executor(), rt.blocking_executor()}, {rt.blocking_executor(), rt.executor()}};
    for (const auto& [from, to] : directions) {
      asio::post(from, [from, to, token, &ran, &running] {
        ++running;
        while (!stopped(from)) std::this_thread::yield();
        asio::post(to, [token, &ran] { ++ran; });
      });
      asio::post(from, PostsWhenDropped(to, [token, &ran] { ++ran; }));
    }
    while (running.load() < 2) std::this_thread::yield();
  }
  EXPECT_EQ(ran.load(), 0);  // nothing runs once the runtime stops
  token.reset();
  EXPECT_TRUE(watch.expired());  // and whatever it dropped is released
}

TEST_F(RuntimeTest, TasksAndBlockingJobsRunOnTheirOwnNamedThreads) {
  TaskRuntime& rt = app_->runtime();
  EXPECT_EQ(&rt, &app_->runtime());  // created once
  std::promise<std::string> task, job;
  rt.spawn([&] { task.set_value(thread_name()); });
  rt.spawn_blocking([&] { job.set_value(thread_name()); });
  EXPECT_EQ(task.get_future().get().rfind("tessary-rt-", 0), 0u);
  EXPECT_EQ(job.get_future().get().rfind("tessary-blk-", 0), 0u);
}

TEST_F(RuntimeTest, ManagedStateIsRegisteredOnce) {
  EXPECT_EQ(app_->try_state(), nullptr);
  AppState& first = manage_state();
  auto second = std::make_shared<AppState>(nullptr, Settings{}, "x", nullptr);
  EXPECT_FALSE(app_->manage(second));
  EXPECT_EQ(&app_->state(), &first);
  EXPECT_TRUE(app_->manage(std::make_shared<PendingUpdate>()));
  EXPECT_FALSE(app_->manage(std::make_shared<PendingUpdate>()));
}

TEST(AppDeathTest, StateBeforeRegistrationIsAFatalStop) {
  platform::FakeBackend backend;
  App app(std::make_shared<FakeHost>(), backend.platform());
  EXPECT_DEATH(app.state(), "AppState");
  EXPECT_DEATH(app.pending_update(), "PendingUpdate");
}

}  // namespace
}  // namespace tessary
