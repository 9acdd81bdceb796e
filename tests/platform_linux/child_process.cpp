/*
 * Starts a child with posix_spawnp. Its standard input is a pipe fed by a detached thread, its
 * standard output is another pipe that read_output and read_until poll against a deadline, and its
 * standard error is appended to a file. running, wait and kill_now set reaped_ once waitpid
 * reports the child; after that running and kill_now do nothing. The destructor kills a child that
 * is still running before closing the output pipe. run_output chains start, read_output and wait.
 */
#include "child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <thread>

extern char** environ;

namespace tessary::testing {

std::optional<ChildProcess> ChildProcess::start(const std::vector<std::string>& argv, const std::string& input,
                                                const std::string& error_file) {
  int in[2], out[2];
  // O_CLOEXEC keeps the parent's pipe ends out of this and any later child; adddup2 clears the
  // flag on the copies placed at descriptors 0 and 1.
  if (pipe2(in, O_CLOEXEC) != 0) return std::nullopt;
  if (pipe2(out, O_CLOEXEC) != 0) {
    close(in[0]);
    close(in[1]);
    return std::nullopt;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in[0], 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  // The child opens standard error itself, in append mode, so several children can share one error
  // file.
  posix_spawn_file_actions_addopen(&actions, 2, error_file.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
  std::vector<char*> args;
  // posix_spawnp takes non-const char pointers; the strings stay owned by argv, which outlives the
  // call.
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = -1;
  // Passing environ gives the child the test's environment, including DISPLAY.
  int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // The parent drops the child's pipe ends; while out[1] stayed open here, reads would never see
  // end of file after the child exits.
  close(in[0]);
  close(out[1]);
  if (rc != 0) {
    close(in[1]);
    close(out[0]);
    return std::nullopt;
  }
  // Large inputs are written from a helper thread so a child that reads
  // slowly cannot block the test before it starts reading our side.
  std::thread([fd = in[1], input] {
    // The disposition applies to the whole process: a child that exits unread makes write fail
    // with EPIPE instead of killing the test.
    signal(SIGPIPE, SIG_IGN);
    size_t done = 0;
    while (done < input.size()) {
      ssize_t n = write(fd, input.data() + done, input.size() - done);
      if (n <= 0) break;
      done += static_cast<size_t>(n);
    }
    // Closing the pipe signals end of input; with empty input this happens at once.
    close(fd);
  }).detach();
  ChildProcess child;
  child.pid_ = pid;
  child.out_fd_ = out[0];
  return child;
}

ChildProcess::ChildProcess(ChildProcess&& other) noexcept
    : pid_(other.pid_), out_fd_(other.out_fd_), reaped_(other.reaped_), seen_(std::move(other.seen_)) {
  // The moved-from object gets pid -1 and fd -1, so its destructor neither kills nor closes
  // anything.
  other.pid_ = -1;
  other.out_fd_ = -1;
}

ChildProcess::~ChildProcess() {
  kill_now();
  if (out_fd_ >= 0) close(out_fd_);
}

bool ChildProcess::running() {
  if (pid_ < 0 || reaped_) return false;
  int status = 0;
  // With WNOHANG, waitpid returns 0 while the child runs, and a waitpid error also counts as still
  // running.
  if (waitpid(pid_, &status, WNOHANG) == pid_) {
    reaped_ = true;
    return false;
  }
  return true;
}

// The time left is recomputed on each pass. Reading stops at the deadline, at a poll timeout or
// error, at end of file or at a read error, and returns whatever arrived before that.
std::string ChildProcess::read_output(std::chrono::milliseconds limit) {
  std::string out;
  auto end = std::chrono::steady_clock::now() + limit;
  char buf[65536];
  while (out_fd_ >= 0) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    pollfd p{out_fd_, POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(left.count())) <= 0) break;
    ssize_t n = read(out_fd_, buf, sizeof buf);
    if (n <= 0) break;
    out.append(buf, static_cast<size_t>(n));
  }
  return out;
}

// Bytes read past the needle stay in seen_ for later calls instead of being lost.
bool ChildProcess::read_until(const std::string& needle, std::chrono::milliseconds limit) {
  auto end = std::chrono::steady_clock::now() + limit;
  char buf[4096];
  while (seen_.find(needle) == std::string::npos) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
    if (out_fd_ < 0 || left.count() <= 0) return false;
    pollfd p{out_fd_, POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(left.count())) <= 0) return false;
    ssize_t n = read(out_fd_, buf, sizeof buf);
    if (n <= 0) return false;
    seen_.append(buf, static_cast<size_t>(n));
  }
  // Consumes everything up to the end of the first match: with seen_ "x owned y" and needle
  // "owned", " y" remains, so a second call for "owned" needs a new occurrence.
  seen_.erase(0, seen_.find(needle) + needle.size());
  return true;
}

std::optional<int> ChildProcess::wait(std::chrono::milliseconds limit) {
  if (pid_ < 0) return std::nullopt;
  auto end = std::chrono::steady_clock::now() + limit;
  while (true) {
    int status = 0;
    pid_t r = waitpid(pid_, &status, WNOHANG);
    if (r == pid_) {
      reaped_ = true;
      // Uses the shell convention: the exit code if the child exited, else 128 plus the signal
      // number, so a child killed by SIGKILL reports 137.
      return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    // A waitpid error, such as a child already reaped, also ends the wait with nullopt.
    if (r < 0 || std::chrono::steady_clock::now() >= end) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

void ChildProcess::kill_now() {
  if (pid_ < 0 || reaped_) return;
  kill(pid_, SIGKILL);
  int status = 0;
  // A blocking wait after SIGKILL reaps the child so it does not linger as a zombie.
  waitpid(pid_, &status, 0);
  reaped_ = true;
}

std::optional<std::string> run_output(const std::vector<std::string>& argv, const std::string& input,
                                      std::chrono::milliseconds limit) {
  auto child = ChildProcess::start(argv, input);
  if (!child) return std::nullopt;
  std::string out = child->read_output(limit);
  // The child gets two more seconds to exit once its output ends or the read limit runs out.
  auto code = child->wait(std::chrono::seconds(2));
  // A non-zero exit or a child that has not exited discards whatever output it produced.
  if (!code || *code != 0) return std::nullopt;
  return out;
}

bool has_display() {
  const char* d = std::getenv("DISPLAY");
  // An empty DISPLAY counts as no display.
  return d != nullptr && *d != '\0';
}

}  // namespace tessary::testing
