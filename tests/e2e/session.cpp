/*
 * Gives each test a throw-away home holding the XDG directories, runs the program and other
 * applications with an environment that points there, and reads back what they left: files, logs,
 * standard error and the history database. Session::start and other_app both put the `env` call
 * from env_prefix before their argv, so every process they start uses the same home. Each lookup
 * walks the home again, so files the program creates between two polls are found. Tests wait
 * through eventually, which checks every 50 ms until a deadline.
 */
#include "session.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>
#include <thread>

namespace tessary::e2e {
namespace fs = std::filesystem;

// The check runs before the deadline is tested, so it runs at least once even with a zero limit,
// and one more check follows each sleep; the last check can therefore come shortly after the
// deadline.
bool eventually(const std::function<bool()>& check, std::chrono::milliseconds limit) {
  auto end = std::chrono::steady_clock::now() + limit;
  while (true) {
    if (check()) return true;
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(50ms);
  }
}

void start_program(Session& session) {
  ASSERT_TRUE(session.start()) << "could not start " << Session::program();
  const std::string line = "started pid=" + std::to_string(session.pid());
  ASSERT_TRUE(eventually([&] { return session.log_contains(line) || !session.running(); }, 60s));
  ASSERT_TRUE(session.running()) << "the program ended during start-up";
}

// A child is listed under the thread that forked it, so every thread's children file is read, and
// each child is searched in turn for its own children. A process that has already ended makes the
// iterator empty through `ec` instead of throwing, and that branch adds nothing.
std::vector<pid_t> descendants_of(pid_t pid) {
  std::vector<pid_t> out;
  std::error_code ec;
  for (const auto& task : fs::directory_iterator("/proc/" + std::to_string(pid) + "/task", ec)) {
    std::ifstream in(task.path() / "children");
    for (pid_t child; in >> child;) {
      out.push_back(child);
      for (pid_t grandchild : descendants_of(child)) out.push_back(grandchild);
    }
  }
  return out;
}

// The comm file ends its name with a newline, which getline drops; a process that has ended gives
// an empty name.
std::string process_name(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/comm");
  std::string name;
  std::getline(in, name);
  return name;
}

Session::Session() {
  // These are the six directories that env_prefix points the environment at; after them the
  // runtime directory is limited to its owner (0700), as the XDG base directory rules require of
  // XDG_RUNTIME_DIR.
  for (const char* dir : {"config", "data", "cache", "state", "runtime", "tmp"}) fs::create_directories(home() / dir);
  ::chmod((home() / "runtime").c_str(), 0700);
}

// TESSARY_PROGRAM is set when the tests are built.
std::string Session::program() { return TESSARY_PROGRAM; }

// Going through `env` sets these variables for that one process only. Each one points into the
// home, so nothing the program or a helper writes reaches the real user's directories.
std::vector<std::string> Session::env_prefix() const {
  return {"env",
          "HOME=" + home().string(),
          "XDG_CONFIG_HOME=" + (home() / "config").string(),
          "XDG_DATA_HOME=" + (home() / "data").string(),
          "XDG_CACHE_HOME=" + (home() / "cache").string(),
          "XDG_STATE_HOME=" + (home() / "state").string(),
          "XDG_RUNTIME_DIR=" + (home() / "runtime").string(),
          // Single-instance programs (KeePassXC) keep their lock and socket
          // there: another session's, or another desktop's, must not answer.
          "TMPDIR=" + (home() / "tmp").string()};
}

bool Session::start() {
  auto argv = env_prefix();
  argv.push_back(program());
  // Standard error goes to stderr.txt in the home, which criticals reads.
  auto child = testing::ChildProcess::start(argv, {}, (home() / "stderr.txt").string());
  if (!child) return false;
  // Any earlier handle is dropped first; start_again moves it out beforehand when the old process
  // must be kept and waited for.
  app_.reset();
  app_.emplace(std::move(*child));
  return true;
}

// `before` is cleared first and then takes the current handle, if there is one. The moved-from
// handle is then cleared, so start has nothing left to drop.
bool Session::start_again(std::optional<testing::ChildProcess>& before) {
  before.reset();
  if (app_) before.emplace(std::move(*app_));
  app_.reset();
  return start();
}

// -1 when nothing has been started.
pid_t Session::pid() const { return app_ ? app_->pid() : -1; }
bool Session::running() { return app_ && app_->running(); }

std::optional<testing::ChildProcess> Session::other_app(const std::vector<std::string>& argv,
                                                        const std::string& input, const std::string& error_file) {
  // The helper's argv follows the env prefix, and `input` is given to it on standard input.
  auto full = env_prefix();
  full.insert(full.end(), argv.begin(), argv.end());
  return testing::ChildProcess::start(full, input, error_file);
}

std::optional<fs::path> Session::find_file(const std::string& name) const {
  std::error_code ec;
  // The walk stops at the first error. Its order is unspecified, so with two files of the same
  // name either one may be returned.
  for (auto it = fs::recursive_directory_iterator(home(), ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    if (it->is_regular_file(ec) && it->path().filename() == name) return it->path();
  }
  return std::nullopt;
}

std::string Session::log_text() const {
  const auto path = find_file("tessary.log");
  if (!path) return {};
  std::ifstream in(*path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The search restarts one character past each match, so overlaps count: "aa" occurs twice in
// "aaa". An empty needle matches at every position and at the end, which gives the text's length
// plus one.
std::size_t occurrences(const std::string& text, const std::string& needle) {
  std::size_t n = 0;
  for (auto at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) ++n;
  return n;
}

bool Session::log_contains(const std::string& needle) const {
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(home(), ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    // Files over 4 MiB are skipped, and so are the database, image and settings files by their
    // extensions. Reading line by line means a needle that spans a line break is never found.
    if (!it->is_regular_file(ec) || it->file_size(ec) > (4u << 20)) continue;
    std::string ext = it->path().extension().string();
    if (ext == ".sqlite" || ext == ".png" || ext == ".json") continue;
    std::ifstream in(it->path());
    std::string line;
    while (std::getline(in, line)) {
      if (line.find(needle) != std::string::npos) return true;
    }
  }
  return false;
}

// Reads only stderr.txt, into which every start writes. "-CRITICAL **" is the marker GLib puts in
// its critical messages, as in "Gtk-CRITICAL **".
std::vector<std::string> Session::criticals() const {
  std::vector<std::string> out;
  std::ifstream in(home() / "stderr.txt");
  std::string line;
  while (std::getline(in, line))
    if (line.find("-CRITICAL **") != std::string::npos) out.push_back(line);
  return out;
}

std::optional<std::string> Session::sql(const std::string& query) const {
  auto db = find_file("history.sqlite");
  if (!db) return std::nullopt;
  // sqlite3 prints rows one per line with columns joined by '|'. The .timeout makes it wait up to
  // 5 s on a database the program holds locked instead of failing at once.
  auto out = testing::run_output({"sqlite3", "-batch", "-noheader", "-cmd", ".timeout 5000", db->string(), query});
  if (!out) return std::nullopt;
  while (!out->empty() && out->back() == '\n') out->pop_back();
  // Trailing newlines are stripped first, so a one-value answer compares equal to a string such as
  // "1", and an empty result gives an empty string.
  return out;
}

}  // namespace tessary::e2e
