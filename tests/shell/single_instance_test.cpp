/*
 * Tests for SingleInstance, which settles who handles a launch of one named instance through a
 * lock file and a Unix socket in one folder. The first acquire becomes primary and later launches
 * reach it through its callback, while each later acquire sends its Launch over the socket and
 * returns kForwarded. The tests cover a quitting primary, a killed primary that left its socket
 * behind, a lock holder that never answers, slow or silent peers on either end, launches that
 * cross user accounts, and how default_place picks and narrows the folder. Peers are faked with
 * raw sockets, flock, fork and pipes, and Inbox gathers delivered launches under a mutex so the
 * test thread can wait for them.
 */
#include "shell/single_instance.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <fstream>
#include <functional>
#include <future>
#include <mutex>
#include <optional>
#include <thread>

#include "other_user.h"
#include "prerequisite.h"

namespace tessary::shell {
namespace {

class TempDir {
 public:
  TempDir() {
    char tmpl[] = "/tmp/tessary-instance-XXXXXX";
    // mkdtemp rewrites the six X's in place, so the template must be a writable local array and
    // not a pointer to a string literal.
    path_ = mkdtemp(tmpl);
  }
  ~TempDir() { std::filesystem::remove_all(path_); }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// The primary's callback may run on another thread, so launches are stored under the mutex and the
// test waits on the condition variable instead of sleeping.
struct Inbox {
  std::mutex m;
  std::condition_variable cv;
  std::vector<Launch> launches;

  // The lambda captures this, so the Inbox has to outlive the SingleInstance that gets it; each
  // test declares its Inbox before the instance, so the instance is destroyed first.
  SingleInstance::Callback callback() {
    return [this](Launch l) {
      std::lock_guard<std::mutex> g(m);
      launches.push_back(std::move(l));
      cv.notify_all();
    };
  }
  // Returns false when fewer than n launches arrived within five seconds; the predicate is checked
  // again on every wakeup, so a spurious wakeup cannot end the wait early.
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
    // A non-ASCII argument and an empty one check that the args survive forwarding byte for byte
    // and keep their count.
    Launch launch{{"--toggle", "ü " + std::to_string(i), ""}, "/home/someone"};
    // A forwarded launch must never run its own callback, and its out-pointer must stay null.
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
  // Another name in the same folder has its own lock and socket, so it becomes primary even though
  // "app-_0" is held.
  auto r = SingleInstance::acquire(dir.path(), "app-_1", {}, inbox.callback(), elsewhere);
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(*r, SingleInstance::Role::kPrimary);
}

// A launch while the instance quits is not handed to it: it waits for the
// quitting one to let go of its lock and becomes the instance itself.
TEST(SingleInstance, ALaunchWhileTheInstanceQuitsWaitsAndStartsInItsPlace) {
  TempDir dir;
  Inbox old_inbox;
  std::unique_ptr<SingleInstance> old;
  auto role = SingleInstance::acquire(dir.path(), "app", {}, old_inbox.callback(), old);
  ASSERT_TRUE(role.ok()) << role.error();
  // With the primary marked as quitting, a new launch is expected to block instead of being
  // forwarded to it.
  old->quit_begins();

  Inbox new_inbox;
  std::unique_ptr<SingleInstance> next;
  // acquire runs on another thread because it is expected to block until the old instance lets go
  // of its lock.
  auto launched = std::async(std::launch::async, [&] {
    return SingleInstance::acquire(dir.path(), "app", {{"late"}, "/"}, new_inbox.callback(), next);
  });
  // Handed over, it would have ended at once.
  EXPECT_EQ(launched.wait_for(std::chrono::milliseconds(500)), std::future_status::timeout);
  // Destroying the old instance releases its lock; the 30 second wait leaves room for whatever
  // interval acquire waits between attempts.
  old.reset();  // the quitting process ends
  ASSERT_EQ(launched.wait_for(std::chrono::seconds(30)), std::future_status::ready);
  auto r = launched.get();
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(*r, SingleInstance::Role::kPrimary);
  EXPECT_TRUE(old_inbox.launches.empty());

  // The new instance answers the launches after it.
  std::unique_ptr<SingleInstance> later;
  // A further launch shows that the instance which took over is listening too and delivers to
  // new_inbox.
  r = SingleInstance::acquire(dir.path(), "app", {{"again"}, "/"}, [](Launch) {}, later);
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(*r, SingleInstance::Role::kForwarded);
  ASSERT_TRUE(new_inbox.wait_for(1));
  EXPECT_EQ(new_inbox.launches[0].args, std::vector<std::string>{"again"});
}

TEST(SingleInstance, LockOfAKilledInstanceIsTakenOver) {
  // SIGKILL runs no cleanup, so the socket file stays behind, while the kernel drops the dead
  // process's flock lock; a new acquire must become primary over the stale socket path.
  TempDir dir;
  int ready[2];
  // The pipe makes the parent wait until the child really is primary before killing it, and
  // carries 'y' or 'n' as the result.
  ASSERT_EQ(pipe(ready), 0);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    std::unique_ptr<SingleInstance> mine;
    auto r = SingleInstance::acquire(dir.path(), "app", {}, [](Launch) {}, mine);
    char c = r.ok() && *r == SingleInstance::Role::kPrimary ? 'y' : 'n';
    (void)!write(ready[1], &c, 1);
    // pause keeps the child holding its lock until the SIGKILL arrives.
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
  // This forward succeeding shows that the new primary bound a fresh socket at the old path.
  r = SingleInstance::acquire(dir.path(), "app", {{"x"}, "/"}, [](Launch) {}, later);
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(*r, SingleInstance::Role::kForwarded);
  EXPECT_TRUE(inbox.wait_for(1));
  close(ready[0]);
  close(ready[1]);
}

TEST(SingleInstance, AHolderThatNeverAnswersIsAnErrorNotAHang) {
  // The test holds the lock itself and nobody listens on app.sock, so acquire can neither become
  // primary nor forward; it must return an error that names the socket path.
  TempDir dir;
  int fd = open((dir.path() / "app.lock").c_str(), O_RDWR | O_CREAT, 0600);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(flock(fd, LOCK_EX), 0);
  std::unique_ptr<SingleInstance> none;
  auto r = SingleInstance::acquire(dir.path(), "app", {}, [](Launch) {}, none);
  ASSERT_FALSE(r.ok());
  EXPECT_NE(r.error().find((dir.path() / "app.sock").string()), std::string::npos) << r.error();
  close(fd);
}

// Returns a connected client socket, or -1 when creating or connecting fails; the path is cut to
// fit sun_path, leaving one byte for the terminating zero.
int connect_to(const std::filesystem::path& path) {
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
  if (fd >= 0 && connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) return fd;
  if (fd >= 0) close(fd);
  return -1;
}

// Sends a byte every 100 ms, far inside any idle timeout, until the other
// end closes the connection or `limit` bytes have gone; then notes whether
// anything came back.
struct Trickler {
  // Both flags are written by the thread and read by others only after it has been joined.
  bool closed_by_peer = false;
  bool answered = false;
  std::thread thread;

  Trickler(int fd, int limit) {
    thread = std::thread([this, fd, limit] {
      for (int i = 0; i < limit && !closed_by_peer; ++i) {
        const char c = '{';
        // A failed send counts as the peer having closed; MSG_NOSIGNAL makes that an error return
        // instead of a SIGPIPE that would end the test process.
        closed_by_peer = send(fd, &c, 1, MSG_NOSIGNAL) != 1;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
      }
      char buf[8];
      // With MSG_DONTWAIT only bytes already waiting count as an answer; a peer that closed
      // without sending yields 0, which counts as unanswered.
      answered = recv(fd, buf, sizeof buf, MSG_DONTWAIT) > 0;
      close(fd);
    });
  }
  // A joinable std::thread that is destroyed calls std::terminate, so the destructor joins in case
  // the test did not.
  ~Trickler() {
    if (thread.joinable()) thread.join();
  }
};

// Same-user clients that trickle their bytes or send nothing at all: a real
// launch made meanwhile is taken while they are still connected, and they
// are dropped unanswered.
TEST(SingleInstance, SlowAndSilentClientsHoldUpNoLaunch) {
  TempDir dir;
  Inbox inbox;
  std::unique_ptr<SingleInstance> primary;
  auto role = SingleInstance::acquire(dir.path(), "app", {}, inbox.callback(), primary);
  ASSERT_TRUE(role.ok()) << role.error();
  ASSERT_EQ(*role, SingleInstance::Role::kPrimary);

  const int silent = connect_to(dir.path() / "app.sock");
  ASSERT_GE(silent, 0);
  const int slow = connect_to(dir.path() / "app.sock");
  ASSERT_GE(slow, 0);
  // 300 bytes at one per 100 ms keeps the slow client busy for about 30 seconds unless the primary
  // drops it.
  Trickler trickler(slow, 300);

  std::unique_ptr<SingleInstance> second;
  auto r = SingleInstance::acquire(dir.path(), "app", {{"--real"}, "/"}, [](Launch) {}, second);
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(*r, SingleInstance::Role::kForwarded);
  ASSERT_TRUE(inbox.wait_for(1));
  // A zero-timeout poll with nothing to report means the primary had not yet closed the silent
  // connection when it took the real launch.
  pollfd p{silent, POLLIN, 0};
  EXPECT_EQ(poll(&p, 1, 0), 0) << "the launch waited until the silent client was dropped";

  // Dropped in the end, without an answer.
  ASSERT_EQ(poll(&p, 1, 30'000), 1) << "the silent client is never dropped";
  char buf[8];
  EXPECT_EQ(recv(silent, buf, sizeof buf, 0), 0);
  close(silent);
  trickler.thread.join();
  EXPECT_TRUE(trickler.closed_by_peer) << "the trickling client is never dropped";
  EXPECT_FALSE(trickler.answered);
  // The mutex is taken because the primary's thread may still run the callback; exactly one launch
  // shows that neither fake client was taken as a launch.
  std::lock_guard<std::mutex> g(inbox.m);
  ASSERT_EQ(inbox.launches.size(), 1u);
  EXPECT_EQ(inbox.launches[0].args, std::vector<std::string>{"--real"});
}

// The launching side: a primary that takes the launch and then trickles a
// never-ending answer is given up on; the launch fails with the reason.
TEST(SingleInstance, ALaunchGivesUpOnAPrimaryThatTricklesItsAnswer) {
  TempDir dir;
  // The test plays the primary itself: it holds app.lock and listens on app.sock, so acquire takes
  // the forwarding path to this fake.
  int lock = open((dir.path() / "app.lock").c_str(), O_RDWR | O_CREAT, 0600);
  ASSERT_GE(lock, 0);
  ASSERT_EQ(flock(lock, LOCK_EX), 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::strncpy(addr.sun_path, (dir.path() / "app.sock").c_str(), sizeof addr.sun_path - 1);
  int listener = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  ASSERT_EQ(listen(listener, 4), 0);
  std::optional<Trickler> answer;
  std::thread primary([&] {
    int conn = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    char buf[4096];
    // Takes in the whole request until the launcher closes or shuts down its write side, and only
    // then starts trickling an answer.
    while (conn >= 0 && read(conn, buf, sizeof buf) > 0) {
    }
    // Far longer than a launch may wait.
    if (conn >= 0) answer.emplace(conn, 300);
  });

  std::unique_ptr<SingleInstance> none;
  auto r = SingleInstance::acquire(dir.path(), "app", {{"x"}, "/"}, [](Launch) {}, none);
  // answer is set on the primary thread, so it is read only after join.
  primary.join();
  ASSERT_TRUE(answer) << "the launch never reached the primary";
  answer->thread.join();
  // closed_by_peer means the launcher closed the connection before the 300 bytes had gone, so it
  // gave up well inside the 30 second trickle.
  EXPECT_TRUE(answer->closed_by_peer) << "the launch waited for the whole trickle";
  ASSERT_FALSE(r.ok());
  EXPECT_NE(r.error().find("does not answer"), std::string::npos) << r.error();
  close(listener);
  close(lock);
}

TEST(SingleInstance, NamesCarryTheDisplay) {
  // The app id and display are joined with '-', and ':' and '/' become '_' while '.' stays:
  // "host/x:10.0" gives "host_x_10.0".
  EXPECT_EQ(SingleInstance::instance_name("com.morwick.tessary", ":1"), "com.morwick.tessary-_1");
  EXPECT_EQ(SingleInstance::instance_name("com.morwick.tessary", "host/x:10.0"), "com.morwick.tessary-host_x_10.0");
  EXPECT_NE(SingleInstance::instance_name("a", ":1"), SingleInstance::instance_name("a", ":2"));
}

// Sets an environment variable (or removes it) for one scope.
class ScopedEnv {
 public:
  // The previous value is saved so the destructor can restore it, or remove the variable when it
  // was unset; nullopt unsets it for the scope. Only the name pointer is kept, so the caller's
  // string must outlive this object.
  ScopedEnv(const char* name, std::optional<std::string> value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value) ::setenv(name, value->c_str(), 1);
    else ::unsetenv(name);
  }
  ~ScopedEnv() {
    if (old_) ::setenv(name_, old_->c_str(), 1);
    else ::unsetenv(name_);
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

// Permission bits including setuid, setgid and sticky (mask 07777) of the path itself, since lstat
// does not follow a symlink; returns 0 when lstat fails.
mode_t mode_of(const std::filesystem::path& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// The host name with each character other than a letter, digit, '.', '-' or '_' turned into '_',
// the form the tests expect at the start of the cache-folder instance name.
std::string host() {
  char buf[256] = {};
  // gethostname may leave the buffer unterminated when it truncates, so one byte of the zeroed
  // buffer is held back.
  gethostname(buf, sizeof buf - 1);
  std::string out = buf;
  for (char& c : out)
    if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == '_')) c = '_';
  return out;
}

// The runtime folder is used only when it is this user's alone; anything
// else (a shared folder another account may already hold a lock in, one of
// another account's, no folder at all) leaves the launch to a private folder
// in the user's own cache folder.
TEST(InstancePlace, RuntimeFolderOnlyWhenItIsTheUsersAlone) {
  TempDir dir;
  const auto cache = dir.path() / "cache";
  ScopedEnv cache_env("XDG_CACHE_HOME", cache.string());
  auto folder = [&](const std::string& name, mode_t mode) {
    auto p = dir.path() / name;
    std::filesystem::create_directory(p);
    ::chmod(p.c_str(), mode);
    return p.string();
  };
  struct Case {
    std::string what;
    std::optional<std::string> runtime;
    bool used;
  };
  // Only a 0700 folder is used as it stands, with name app id plus display; "relative" gives the
  // bare word "private" and is refused even though a private folder of that name exists under dir.
  std::vector<Case> cases = {
      {"private", folder("private", 0700), true},
      {"readable by others", folder("open", 0755), false},
      {"shared like /tmp", folder("shared", 01777), false},
      {"a file", (dir.path() / "file").string(), false},
      {"missing", (dir.path() / "missing").string(), false},
      {"relative", "private", false},
      {"unset", std::nullopt, false},
  };
  // Only root can chown a folder to another uid, so the other-account case is added only when
  // running as root.
  if (::geteuid() == 0) {
    const std::string theirs = folder("theirs", 0700);
    ASSERT_EQ(::chown(theirs.c_str(), 65534, 65534), 0);
    cases.push_back({"another account's", theirs, false});
  }
  // The "a file" case needs a regular file at its path, which is written here after the case list.
  std::ofstream(dir.path() / "file") << "x";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScopedEnv run_env("XDG_RUNTIME_DIR", c.runtime);
    auto place = SingleInstance::default_place("com.example.app", ":3");
    ASSERT_TRUE(place.ok()) << place.error();
    if (c.used) {
      EXPECT_EQ(place->folder, *c.runtime);
      EXPECT_EQ(place->name, "com.example.app-_3");
      continue;
    }
    EXPECT_EQ(place->folder, cache / "com.example.app");
    // In the cache folder the name starts with the host name, so for display ":3" it becomes
    // host() + "-_3".
    EXPECT_EQ(place->name, host() + "-_3");
    EXPECT_EQ(mode_of(place->folder), 0700u);
    EXPECT_EQ(mode_of(cache), 0700u) << "a cache folder made for the instance is private too";
  }
}

TEST(InstancePlace, CacheFolderIsNarrowedOrRefusedByName) {
  TempDir dir;
  ScopedEnv run_env("XDG_RUNTIME_DIR", std::nullopt);
  ScopedEnv cache_env("XDG_CACHE_HOME", dir.path().string());
  const auto ours = dir.path() / "com.example.app";

  std::filesystem::create_directory(ours);
  ::chmod(ours.c_str(), 0755);
  // An existing cache folder with 0755 is narrowed to 0700; then a regular file in its place, and,
  // as root, a folder owned by another uid, must each make default_place fail with that path in
  // the error.
  auto place = SingleInstance::default_place("com.example.app", ":0");
  ASSERT_TRUE(place.ok()) << place.error();
  EXPECT_EQ(mode_of(ours), 0700u);

  std::filesystem::remove(ours);
  std::ofstream(ours) << "x";
  place = SingleInstance::default_place("com.example.app", ":0");
  ASSERT_FALSE(place.ok());
  EXPECT_NE(place.error().find(ours.string()), std::string::npos) << place.error();

  if (::geteuid() != 0) return;
  std::filesystem::remove(ours);
  std::filesystem::create_directory(ours);
  ASSERT_EQ(::chown(ours.c_str(), 65534, 65534), 0);
  place = SingleInstance::default_place("com.example.app", ":0");
  ASSERT_FALSE(place.ok());
  EXPECT_NE(place.error().find(ours.string()), std::string::npos) << place.error();
}

// Runs `body` in a child process that has become the other user; its exit
// code, 100 when it could not become that user, or -1 when it died.
int as_other_user(const testing::OtherUser& user, const std::function<int()>& body) {
  pid_t child = fork();
  // The child leaves with _exit, which skips the atexit handlers and test-framework teardown that
  // a forked copy must not run.
  if (child == 0) _exit(testing::become(user) ? body() : 100);
  int status = 0;
  // -1 covers a failed fork, a failed wait, and a child ended by a signal.
  if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

// A folder everyone may write in, as /tmp is.
std::filesystem::path shared_folder(const TempDir& dir) {
  // The temp dir is opened to 0755 so the other account can reach inside; the inner folder gets
  // 01777, writable by all with the sticky bit.
  auto p = dir.path() / "shared";
  std::filesystem::create_directory(p);
  ::chmod(dir.path().c_str(), 0755);
  ::chmod(p.c_str(), 01777);
  return p;
}

// Binds and listens at path, then makes the socket file 0666 so any account may connect; returns
// -1 if socket, bind or listen fails.
int listen_on(const std::filesystem::path& path) {
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
  if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(fd, 4) != 0) return -1;
  ::chmod(path.c_str(), 0666);
  return fd;
}

// Another account that got hold of the lock in a shared folder first, and
// listens there, learns nothing of this user's launch: the launch fails
// with the reason instead of being handed over.
TEST(SingleInstance, AnotherUsersInstanceNeverReceivesALaunch) {
  // In one case the other account creates the lock; in the other this user creates it 0644 and the
  // other account still flocks it through a read-only descriptor. The expected error names the
  // lock file in the first case and the socket in the second.
  std::string why;
  auto other = testing::other_local_user(why);
  SKIP_OR_FAIL_UNLESS(other) << why;
  struct Case {
    const char* what;
    bool lock_is_ours;  // made by this user, readable by all, held by the other
    const char* reason;
  };
  const Case cases[] = {
      {"their lock", false, "lock"},
      {"our lock held by them", true, "socket"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    const auto shared = shared_folder(dir);
    if (c.lock_is_ours) {
      int fd = open((shared / "app.lock").c_str(), O_RDWR | O_CREAT, 0644);
      ASSERT_GE(fd, 0);
      fchmod(fd, 0644);
      close(fd);
    }
    // ready tells the parent the child holds the lock and listens, stop tells the child to finish,
    // and heard carries back the total bytes it read from all connections.
    int ready[2], stop[2], heard[2];
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(stop), 0);
    ASSERT_EQ(pipe(heard), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      if (!testing::become(*other)) _exit(100);
      int lock = open((shared / "app.lock").c_str(), c.lock_is_ours ? O_RDONLY : O_RDWR | O_CREAT, 0644);
      int sock = listen_on(shared / "app.sock");
      // Exit codes 100 and 101 mark failing to become the other user and failing to set up the
      // lock or the socket.
      if (lock < 0 || flock(lock, LOCK_EX) != 0 || sock < 0) _exit(101);
      (void)!write(ready[1], "r", 1);
      long bytes = 0;
      while (true) {
        pollfd fds[2] = {{sock, POLLIN, 0}, {stop[0], POLLIN, 0}};
        // Blocks until a connection arrives or stop is written; stop wins even when a connection
        // is also pending.
        if (poll(fds, 2, -1) < 0 || (fds[1].revents & POLLIN)) break;
        int conn = accept(sock, nullptr, nullptr);
        char buf[4096];
        for (ssize_t n; conn >= 0 && (n = read(conn, buf, sizeof buf)) > 0;) bytes += n;
        if (conn >= 0) close(conn);
      }
      (void)!write(heard[1], &bytes, sizeof bytes);
      _exit(0);
    }
    char r = 0;
    ASSERT_EQ(read(ready[0], &r, 1), 1) << "the other user could not take the lock";

    std::unique_ptr<SingleInstance> mine;
    Launch launch{{"--some-arg", "/secret/path"}, "/home/victim"};
    auto role = SingleInstance::acquire(shared, "app", launch, [](Launch) {}, mine);
    (void)!write(stop[1], "s", 1);
    long bytes = -1;
    EXPECT_EQ(read(heard[0], &bytes, sizeof bytes), ssize_t(sizeof bytes));
    int status = 0;
    waitpid(child, &status, 0);

    ASSERT_FALSE(role.ok()) << "handed over or became primary beside another user's instance";
    EXPECT_NE(role.error().find("another user"), std::string::npos) << role.error();
    EXPECT_NE(role.error().find((shared / (std::string("app.") + (c.lock_is_ours ? "sock" : "lock"))).string()),
              std::string::npos)
        << role.error();
    EXPECT_EQ(bytes, 0) << "the other user received the launch";
    for (int* p : {ready, stop, heard}) {
      close(p[0]);
      close(p[1]);
    }
  }
}

// The receiving side: another account that can reach the socket (here
// opened to all) gets no acknowledgement and its launch is not taken; this
// user's next launch still is.
TEST(SingleInstance, AnotherUsersLaunchIsRefused) {
  std::string why;
  auto other = testing::other_local_user(why);
  SKIP_OR_FAIL_UNLESS(other) << why;
  TempDir dir;
  const auto shared = shared_folder(dir);
  Inbox inbox;
  std::unique_ptr<SingleInstance> primary;
  auto role = SingleInstance::acquire(shared, "app", {}, inbox.callback(), primary);
  ASSERT_TRUE(role.ok()) << role.error();
  ASSERT_EQ(*role, SingleInstance::Role::kPrimary);
  ASSERT_EQ(::chmod((shared / "app.sock").c_str(), 0666), 0);

  // The other account sends a well-formed launch, half-closes, and reads for a reply: 1 means
  // acknowledged, 0 means no reply, 2 means it could not connect.
  const int answer = as_other_user(*other, [&] {
    int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, (shared / "app.sock").c_str(), sizeof addr.sun_path - 1);
    if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) return 2;
    const std::string msg = R"({"args":["--from-another-user"],"cwd":"/"})";
    // Refused connections may be closed before the write: no SIGPIPE.
    (void)!send(fd, msg.data(), msg.size(), MSG_NOSIGNAL);
    shutdown(fd, SHUT_WR);
    char buf[16];
    // read gives 0 when the primary closes without replying and -1 on error; both count as
    // unanswered.
    return read(fd, buf, sizeof buf) > 0 ? 1 : 0;
  });
  ASSERT_NE(answer, 100) << "could not act as " << other->name;
  ASSERT_NE(answer, -1) << "the other user's process died";
  ASSERT_NE(answer, 2) << "the other user could not connect, so the refusal was not reached";
  EXPECT_EQ(answer, 0) << "the other user's launch was acknowledged";

  std::unique_ptr<SingleInstance> second;
  // This user's own launch is still forwarded afterwards, and exactly one delivered launch shows
  // the other account's launch was not delivered.
  auto r = SingleInstance::acquire(shared, "app", {{"--ours"}, "/"}, [](Launch) {}, second);
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(*r, SingleInstance::Role::kForwarded);
  ASSERT_TRUE(inbox.wait_for(1));
  std::lock_guard<std::mutex> g(inbox.m);
  ASSERT_EQ(inbox.launches.size(), 1u);
  EXPECT_EQ(inbox.launches[0].args, std::vector<std::string>{"--ours"});
}

}  // namespace
}  // namespace tessary::shell
