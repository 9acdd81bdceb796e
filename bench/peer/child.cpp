/*
 * Starts benchmark programs with posix_spawnp under an environment built by Env, with their
 * standard streams sent to files or a pipe. Piped reads a child's standard output in pieces, keeps
 * the incomplete last line for the next call, and reaps the child only after the output reaches
 * end of file. run loops over it until the child exits or a deadline passes. wait_exit and
 * end_process poll and signal any pid, and wall_ms stamps times in epoch milliseconds.
 */
#include "child.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <thread>

// The process environment, read by Env.
extern char** environ;

namespace peer {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// Keeps each inherited variable unless an override starts with its "NAME=" prefix, then appends
// the overrides. "HOME=/x" replaces HOME but not HOMEDIR, since the prefix includes '='. An entry
// without '=' gives an empty prefix and is dropped whenever any override exists.
Env::Env(const std::vector<std::string>& overrides) {
  for (char** e = environ; *e; ++e) {
    const std::string var = *e;
    const auto name = var.substr(0, var.find('=') + 1);
    bool replaced = false;
    for (const auto& o : overrides) replaced = replaced || o.rfind(name, 0) == 0;
    if (!replaced) vars_.push_back(var);
  }
  vars_.insert(vars_.end(), overrides.begin(), overrides.end());
  // Pointers are taken only after vars_ is complete, because growing vars_ could move the strings
  // they point into; the trailing null ends envp.
  for (auto& v : vars_) pointers_.push_back(v.data());
  pointers_.push_back(nullptr);
}

namespace {

// Turns argv into the null-terminated char* array posix_spawnp expects. It always destroys
// `actions`, so callers must not, and returns -1 when the spawn fails.
pid_t spawn_with(const std::vector<std::string>& argv, Env& env, posix_spawn_file_actions_t* actions) {
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = -1;
  if (posix_spawnp(&pid, args[0], actions, nullptr, args.data(), env.envp()) != 0) pid = -1;
  posix_spawn_file_actions_destroy(actions);
  return pid;
}

}  // namespace

pid_t spawn(const std::vector<std::string>& argv, Env& env, const std::string& in, const std::string& out) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Standard input comes from `in`. Output is appended to `out`, created 0644 if missing, and
  // stderr is a copy of stdout, so both land in the same file.
  posix_spawn_file_actions_addopen(&actions, 0, in.c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  return spawn_with(argv, env, &actions);
}

Piped::Piped(const std::vector<std::string>& argv, Env& env) {
  int fds[2];
  // Both ends are close-on-exec, so the only write end the child keeps is the one dup2 puts on its
  // stdout; end of file then arrives when the child exits.
  if (pipe2(fds, O_CLOEXEC) != 0) return;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_ = spawn_with(argv, env, &actions);
  // The parent must close its write end, or reads would never see end of file.
  close(fds[1]);
  fd_ = fds[0];
  // If the spawn failed, the read end is closed too. If pipe2 failed, pid_ and fd_ both stay -1.
  if (pid_ <= 0) {
    close(fd_);
    fd_ = -1;
  }
}

// Kills and reaps a child whose exit status was never collected.
Piped::~Piped() {
  if (pid_ > 0 && !status_) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  if (fd_ >= 0) close(fd_);
}

// One poll and at most one 8 KiB read per call. A read of zero or an error marks end of output;
// the data goes both to pending_ for lines() and to all_ for output().
void Piped::drain(int timeout_ms) {
  if (fd_ < 0 || eof_) return;
  pollfd p{fd_, POLLIN, 0};
  if (poll(&p, 1, timeout_ms) <= 0) return;
  char buf[8192];
  const ssize_t n = read(fd_, buf, sizeof buf);
  if (n <= 0) {
    eof_ = true;
    return;
  }
  pending_.append(buf, static_cast<std::size_t>(n));
  all_.append(buf, static_cast<std::size_t>(n));
}

// Returns complete lines without their '\n' and keeps the rest: with pending "a\nb" it returns
// {"a"} and keeps "b".
std::vector<std::string> Piped::lines(std::chrono::milliseconds wait) {
  drain(static_cast<int>(wait.count()));
  std::vector<std::string> out;
  for (std::size_t nl; (nl = pending_.find('\n')) != std::string::npos;) {
    out.push_back(pending_.substr(0, nl));
    pending_.erase(0, nl + 1);
  }
  return out;
}

// Caches the status once known, and gives -1 when nothing was started. It reports only after end
// of file and a non-blocking waitpid succeed; death by a signal counts as -1.
std::optional<int> Piped::finished() {
  if (status_) return status_;
  if (pid_ <= 0) return -1;
  drain(0);
  if (!eof_) return std::nullopt;
  int ws = 0;
  if (waitpid(pid_, &ws, WNOHANG) != pid_) return std::nullopt;
  status_ = WIFEXITED(ws) ? WEXITSTATUS(ws) : -1;
  return status_;
}

// Keeps the pipe drained while waiting; the lines returned are dropped since output() already
// holds everything.
Ran run(const std::vector<std::string>& argv, Env& env, std::chrono::milliseconds limit) {
  Piped child(argv, env);
  const auto end = Clock::now() + limit;
  while (Clock::now() < end) {
    if (auto status = child.finished()) return {*status, child.output()};
    child.lines(20ms);
  }
  return {-1, child.output()};  // the destructor kills it
}

// Reaps a child of ours. For any other pid waitpid fails with ECHILD, and the process counts as
// gone once kill(pid, 0) fails. Checks every 20 ms.
bool wait_exit(pid_t pid, std::chrono::milliseconds limit) {
  const auto end = Clock::now() + limit;
  while (Clock::now() < end) {
    const pid_t r = waitpid(pid, nullptr, WNOHANG);
    if (r == pid || (r < 0 && errno == ECHILD && kill(pid, 0) != 0)) return true;
    std::this_thread::sleep_for(20ms);
  }
  return false;
}

// Does nothing for pid 0 or less, or when SIGTERM cannot be sent. Otherwise sends SIGKILL after
// `grace` and waits up to 5 s more.
void end_process(pid_t pid, std::chrono::milliseconds grace) {
  if (pid <= 0 || kill(pid, SIGTERM) != 0) return;
  if (wait_exit(pid, grace)) return;
  kill(pid, SIGKILL);
  wait_exit(pid, 5s);
}

// Uses the system clock rather than the steady one, so these values compare with times other
// processes stamp.
double wall_ms() {
  return std::chrono::duration<double, std::milli>(std::chrono::system_clock::now().time_since_epoch()).count();
}

}  // namespace peer
