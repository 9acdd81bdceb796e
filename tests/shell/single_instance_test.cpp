#include "shell/single_instance.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <fcntl.h>
#include <mutex>

namespace tessary::shell {
namespace {

class TempDir {
 public:
  TempDir() {
    char tmpl[] = "/tmp/tessary-instance-XXXXXX";
    path_ = mkdtemp(tmpl);
  }
  ~TempDir() { std::filesystem::remove_all(path_); }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

struct Inbox {
  std::mutex m;
  std::condition_variable cv;
  std::vector<Launch> launches;

  SingleInstance::Callback callback() {
    return [this](Launch l) {
      std::lock_guard<std::mutex> g(m);
      launches.push_back(std::move(l));
      cv.notify_all();
    };
  }
  bool wait_for(std::size_t n) {
    std::unique_lock<std::mutex> lock(m);
    return cv.wait_for(lock, std::chrono::seconds(5), [&] { return launches.size() >= n; });
  }
};

TEST(SingleInstance, LaterLaunchesAreHandedToTheFirst) {
  TempDir dir;
  Inbox inbox;
  std::unique_ptr<SingleInstance> first;
  auto role = SingleInstance::acquire(dir.path(), "app-_0", {}, inbox.callback(), first);
  ASSERT_TRUE(role.ok()) << role.error();
  EXPECT_EQ(*role, SingleInstance::Role::kPrimary);

  for (int i = 0; i < 3; ++i) {
    std::unique_ptr<SingleInstance> second;
    Launch launch{{"--toggle", "ü " + std::to_string(i), ""}, "/home/someone"};
    auto r = SingleInstance::acquire(dir.path(), "app-_0", launch, [](Launch) { FAIL() << "not the primary"; }, second);
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_EQ(*r, SingleInstance::Role::kForwarded);
    EXPECT_EQ(second, nullptr);
  }
  ASSERT_TRUE(inbox.wait_for(3));
  EXPECT_EQ(inbox.launches[2].args, (std::vector<std::string>{"--toggle", "ü 2", ""}));
  EXPECT_EQ(inbox.launches[2].working_dir, "/home/someone");

  // Another name (another display) is another instance.
  std::unique_ptr<SingleInstance> elsewhere;
  auto r = SingleInstance::acquire(dir.path(), "app-_1", {}, inbox.callback(), elsewhere);
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(*r, SingleInstance::Role::kPrimary);
}

TEST(SingleInstance, LockOfAKilledInstanceIsTakenOver) {
  TempDir dir;
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    std::unique_ptr<SingleInstance> mine;
    auto r = SingleInstance::acquire(dir.path(), "app", {}, [](Launch) {}, mine);
    char c = r.ok() && *r == SingleInstance::Role::kPrimary ? 'y' : 'n';
    (void)!write(ready[1], &c, 1);
    pause();
    _exit(0);
  }
  char c = 0;
  ASSERT_EQ(read(ready[0], &c, 1), 1);
  ASSERT_EQ(c, 'y');
  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);
  ASSERT_TRUE(std::filesystem::exists(dir.path() / "app.sock")) << "the dead instance left its socket";

  Inbox inbox;
  std::unique_ptr<SingleInstance> next;
  auto r = SingleInstance::acquire(dir.path(), "app", {}, inbox.callback(), next);
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(*r, SingleInstance::Role::kPrimary);
  std::unique_ptr<SingleInstance> later;
  r = SingleInstance::acquire(dir.path(), "app", {{"x"}, "/"}, [](Launch) {}, later);
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(*r, SingleInstance::Role::kForwarded);
  EXPECT_TRUE(inbox.wait_for(1));
  close(ready[0]);
  close(ready[1]);
}

TEST(SingleInstance, AHolderThatNeverAnswersIsAnErrorNotAHang) {
  TempDir dir;
  int fd = open((dir.path() / "app.lock").c_str(), O_RDWR | O_CREAT, 0600);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(flock(fd, LOCK_EX), 0);
  std::unique_ptr<SingleInstance> none;
  auto r = SingleInstance::acquire(dir.path(), "app", {}, [](Launch) {}, none);
  EXPECT_FALSE(r.ok());
  close(fd);
}

TEST(SingleInstance, NamesCarryTheDisplay) {
  EXPECT_EQ(SingleInstance::instance_name("com.morwick.tessary", ":1"), "com.morwick.tessary-_1");
  EXPECT_EQ(SingleInstance::instance_name("com.morwick.tessary", "host/x:10.0"), "com.morwick.tessary-host_x_10.0");
  EXPECT_NE(SingleInstance::instance_name("a", ":1"), SingleInstance::instance_name("a", ":2"));
}

}  // namespace
}  // namespace tessary::shell
