#pragma once
// What a program costs, summed over all of its processes, read from /proc.

#include <sys/types.h>

#include <map>
#include <string>
#include <vector>

namespace peer {

// The program's processes: `root` and everything below it, and any process
// whose environment carries `home_var` (helpers it had started through
// someone else, such as a session bus it autolaunched), except the clipboard
// owners the benchmark itself starts (xclip). An empty `home_var`: the tree alone.
std::vector<pid_t> program_processes(pid_t root, const std::string& home_var);
std::string process_name(pid_t pid);

// CPU time per process and context switches per thread at one moment.
struct Usage {
  std::map<pid_t, double> cpu_s;
  std::map<pid_t, long> voluntary, involuntary;  // by thread id
  std::map<pid_t, std::string> process;          // thread id to its process's name
};
Usage sample_usage(const std::vector<pid_t>& pids);
// From `a` to `b`: threads and processes that appeared count whole; those
// that ended in between are lost.
struct UsageDelta {
  double cpu_s = 0;
  long voluntary = 0, involuntary = 0;
  std::map<std::string, long> wakeups_by_process;
};
UsageDelta usage_between(const Usage& a, const Usage& b);

struct Memory {
  double rss_mib = 0, pss_mib = 0;
  int processes = 0;
};
Memory memory_of(const std::vector<pid_t>& pids);

}  // namespace peer
