/*
 * Reads /proc to find the processes that belong to a program under test and to sample their CPU
 * time, per-thread context switches and memory. program_processes walks every numeric /proc entry
 * once. It builds a pid-to-parent map and a set of processes whose environment holds a given
 * entry, then grows a set outward from the root through that map. sample_usage takes one snapshot
 * keyed by pid and thread id, and usage_between subtracts two such snapshots. memory_of sums Rss
 * and Pss from each listed process's smaps_rollup.
 */
#include "proc_stats.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

namespace peer {
namespace fs = std::filesystem;

namespace {

// Reads the whole file as raw bytes; a file that cannot be opened, such as one whose process has
// exited, yields an empty string instead of an error.
std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// The fields after the command name in /proc/<pid>/stat, the third first.
std::vector<std::string> stat_fields(const fs::path& stat) {
  const std::string text = read_file(stat);
  // The command name sits in parentheses and may itself contain spaces or ')', so the last ')'
  // marks where it ends; splitting from the front would shift every later field.
  const auto close = text.rfind(')');
  std::vector<std::string> out;
  if (close == std::string::npos) return out;
  // close + 2 skips the ')' and the space after it, so index 0 is the state letter and index 1 the
  // parent pid; '42 (a b) S 1 ...' gives {S, 1, ...}.
  std::istringstream rest(text.substr(close + 2));
  for (std::string f; rest >> f;) out.push_back(f);
  return out;
}

// Parses the number after the first 'key:'; std::stol skips leading blanks and stops at a unit
// such as ' kB'; a missing key gives 0. Callers put a newline before the key so it matches only at
// a line start: '\nvoluntary_ctxt_switches' cannot match inside 'nonvoluntary_ctxt_switches'.
long status_value(const std::string& status, const std::string& key) {
  const auto at = status.find(key + ":");
  return at == std::string::npos ? 0 : std::stol(status.substr(at + key.size() + 1));
}

}  // namespace

// The comm file ends in a newline, which is trimmed; a process that has gone gives an empty name.
std::string process_name(pid_t pid) {
  std::string name = read_file("/proc/" + std::to_string(pid) + "/comm");
  while (!name.empty() && name.back() == '\n') name.pop_back();
  return name;
}

std::vector<pid_t> program_processes(pid_t root, const std::string& home_var) {
  std::map<pid_t, pid_t> parent;
  std::set<pid_t> marked;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator("/proc", ec)) {
    const std::string name = entry.path().filename();
    // Only all-digit names are processes; entries such as 'self' are skipped.
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    const pid_t pid = std::stoi(name);
    const auto fields = stat_fields(entry.path() / "stat");
    // A process that exits between the listing and this read has no stat text and is left out.
    if (fields.size() < 2) continue;
    parent[pid] = std::stoi(fields[1]);
    if (home_var.empty()) continue;
    const std::string env = read_file(entry.path() / "environ");
    // environ is a list of NUL-ended entries, so home_var must be the first entry or follow a NUL,
    // and must be followed by one; 'HOME=/r/home' thus never matches 'HOME=/r/home2'.
    const std::string needle = std::string(1, '\0') + home_var + '\0';
    if (env.rfind(home_var + '\0', 0) == 0 || env.find(needle) != std::string::npos) marked.insert(pid);
  }
  std::set<pid_t> found;
  // The root is kept only if /proc still lists it; a root of -1 matches nothing, leaving only the
  // environment matches.
  if (parent.count(root)) found.insert(root);
  // Passes repeat until one adds nothing, because a child can come before its parent in pid order
  // and would be missed by a single pass.
  for (bool grew = true; grew;) {
    grew = false;
    for (const auto& [pid, ppid] : parent)
      if (!found.count(pid) && found.count(ppid)) grew = found.insert(pid).second || grew;
  }
  // The calling process and processes named xclip are never added through the environment match,
  // though they can still come in through the tree.
  for (pid_t pid : marked)
    if (pid != getpid() && process_name(pid) != "xclip") found.insert(pid);
  return {found.begin(), found.end()};
}

Usage sample_usage(const std::vector<pid_t>& pids) {
  // The clock-tick rate is read once; utime and stime are in ticks, so 250 + 50 ticks at 100 per
  // second give 3.0 s.
  static const double ticks = static_cast<double>(sysconf(_SC_CLK_TCK));
  Usage u;
  for (pid_t pid : pids) {
    const fs::path dir = "/proc/" + std::to_string(pid);
    const auto fields = stat_fields(dir / "stat");
    // Fewer than 13 fields means the process is gone or unreadable, and it adds nothing.
    if (fields.size() < 13) continue;
    u.cpu_s[pid] = (std::stod(fields[11]) + std::stod(fields[12])) / ticks;  // utime, stime
    const std::string name = process_name(pid);
    std::error_code ec;
    // Every thread gets its own switch counts, all labelled with the process's name; a missing
    // task folder sets ec and leaves the loop empty.
    for (const auto& task : fs::directory_iterator(dir / "task", ec)) {
      const pid_t tid = std::stoi(task.path().filename().string());
      const std::string status = read_file(task.path() / "status");
      u.voluntary[tid] = status_value(status, "\nvoluntary_ctxt_switches");
      u.involuntary[tid] = status_value(status, "\nnonvoluntary_ctxt_switches");
      u.process[tid] = name;
    }
  }
  return u;
}

namespace {
template <typename T>
T sum_delta(const std::map<pid_t, T>& a, const std::map<pid_t, T>& b) {
  T total{};
  for (const auto& [id, v] : b) {
    const auto before = a.find(id);
    total += v - (before == a.end() ? T{} : before->second);
  }
  return total;
}
}  // namespace

UsageDelta usage_between(const Usage& a, const Usage& b) {
  UsageDelta d{sum_delta(a.cpu_s, b.cpu_s), sum_delta(a.voluntary, b.voluntary),
               sum_delta(a.involuntary, b.involuntary), {}};
  // Each thread's wakeups, voluntary plus involuntary switches since a, go to its process name's
  // total, so processes sharing a name are merged; at() finds every tid because sample_usage fills
  // all three maps together.
  for (const auto& [tid, name] : b.process) {
    const auto v = a.voluntary.find(tid), i = a.involuntary.find(tid);
    d.wakeups_by_process[name] += b.voluntary.at(tid) + b.involuntary.at(tid) -
                                  (v == a.voluntary.end() ? 0 : v->second) - (i == a.involuntary.end() ? 0 : i->second);
  }
  return d;
}

Memory memory_of(const std::vector<pid_t>& pids) {
  Memory m;
  for (pid_t pid : pids) {
    const std::string rollup = read_file("/proc/" + std::to_string(pid) + "/smaps_rollup");
    if (rollup.empty()) continue;
    // smaps_rollup values are in kB, so 2048 kB of Rss adds 2.0 MiB.
    m.rss_mib += static_cast<double>(status_value(rollup, "\nRss")) / 1024.0;
    m.pss_mib += static_cast<double>(status_value(rollup, "\nPss")) / 1024.0;
    ++m.processes;
  }
  return m;
}

}  // namespace peer
