#include <pthread.h>

#include <future>
#include <string>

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
