#pragma once
// Starting, waiting for and ending the processes of a benchmark run.

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace peer {

// The variables of this process with some replaced or added ("NAME=value").
class Env {
 public:
  explicit Env(const std::vector<std::string>& overrides);
  char** envp() { return pointers_.data(); }

 private:
  std::vector<std::string> vars_;
  std::vector<char*> pointers_;
};

// Standard input from `in`, output to `out` (a path; "/dev/null" drops it).
// -1 when the program cannot be started.
pid_t spawn(const std::vector<std::string>& argv, Env& env, const std::string& in = "/dev/null",
            const std::string& out = "/dev/null");

// A program whose standard output is read through a pipe while it runs.
class Piped {
 public:
  Piped(const std::vector<std::string>& argv, Env& env);
  Piped(const Piped&) = delete;
  Piped& operator=(const Piped&) = delete;
  ~Piped();  // kills the program if it still runs

  bool started() const { return pid_ > 0; }
  // Waits at most `wait` for output; the whole lines that came.
  std::vector<std::string> lines(std::chrono::milliseconds wait);
  // The exit status once the program ended and its output is read; nothing before.
  std::optional<int> finished();
  const std::string& output() const { return all_; }

 private:
  void drain(int timeout_ms);
  pid_t pid_ = -1;
  int fd_ = -1;
  bool eof_ = false;
  std::optional<int> status_;
  std::string pending_;
  std::string all_;
};

struct Ran {
  int status = -1;  // the exit code; -1 when it timed out, was killed or could not start
  std::string out;
};
// Runs a program to its end, killing it after `limit`.
Ran run(const std::vector<std::string>& argv, Env& env, std::chrono::milliseconds limit);

// True when `pid` (a child of ours) ended within `limit`.
bool wait_exit(pid_t pid, std::chrono::milliseconds limit);
// SIGTERM, then SIGKILL after `grace` if it is still there; reaps it when it is our child.
void end_process(pid_t pid, std::chrono::milliseconds grace);

double wall_ms();  // milliseconds since 1970, as the programs stamp their clips

}  // namespace peer
