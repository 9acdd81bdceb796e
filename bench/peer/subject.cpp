/*
 * Gives each subject a private set of HOME and XDG folders under its root and finds its processes
 * through them. The constructor creates the folders, and the HOME entry it keeps is the marker
 * program_processes looks for in other processes' environments.
 */
#include "subject.h"

#include <sys/stat.h>

#include "proc_stats.h"

namespace peer {
namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {
std::vector<std::string> folders(const fs::path& root) {
  for (const char* dir : {"home", "config", "data", "cache", "state", "runtime"}) fs::create_directories(root / dir);
  ::chmod((root / "runtime").c_str(), 0700);
  return {"HOME=" + (root / "home").string(),           "XDG_CONFIG_HOME=" + (root / "config").string(),
          "XDG_DATA_HOME=" + (root / "data").string(),   "XDG_CACHE_HOME=" + (root / "cache").string(),
          "XDG_STATE_HOME=" + (root / "state").string(), "XDG_RUNTIME_DIR=" + (root / "runtime").string()};
}
}  // namespace

Subject::Subject(std::string name, const fs::path& root)
    : name_(std::move(name)), root_(root), home_var_("HOME=" + (root / "home").string()), env_(folders(root)) {}

Subject::~Subject() = default;

std::vector<pid_t> Subject::processes() const { return program_processes(pid_, home_var_); }

void Subject::end_leftovers() {
  // Root -1 matches no process, so only processes carrying this subject's HOME are ended, each
  // passed a 3 s limit.
  for (pid_t p : program_processes(-1, home_var_)) end_process(p, 3s);
}

}  // namespace peer
