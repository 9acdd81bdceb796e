#pragma once
// The real tessary program on a throw-away home, and the plain ways a user
// (or a support engineer) would look at what it left behind.

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "child_process.h"
#include "temp_dir.h"

namespace tessary::e2e {

using namespace std::chrono_literals;

// Polls `check` until it holds or `limit` passes; generous limits keep a
// loaded machine from failing a test that would pass.
bool eventually(const std::function<bool()>& check, std::chrono::milliseconds limit);

class Session;

// Starts the program and waits for its "started" line; fails the test when
// it cannot start or ends during start-up.
void start_program(Session& session);

// The processes the program started, their children included, and a
// process's name (as /proc gives it, at most 15 characters).
std::vector<pid_t> descendants_of(pid_t pid);
std::string process_name(pid_t pid);

class Session {
 public:
  Session();
  const std::filesystem::path& home() const { return home_.path(); }

  // Empty when the program was not built.
  static std::string program();

  bool start();
  // Starts the program once more as the session's, while the one before may
  // still run (it quits): that one goes to `before`, to be waited for.
  bool start_again(std::optional<testing::ChildProcess>& before);
  pid_t pid() const;
  bool running();
  testing::ChildProcess* process() { return app_ ? &*app_ : nullptr; }

  // The first file under the home with this name.
  std::optional<std::filesystem::path> find_file(const std::string& name) const;
  // True when any text file under the home has a line containing `needle`.
  bool log_contains(const std::string& needle) const;
  // The program's own log file, tessary.log; empty while there is none.
  std::string log_text() const;
  // The lines of the program's standard error, over all its starts, that
  // report a GLib-style critical warning (Gdk, Gtk, GLib, GObject...).
  std::vector<std::string> criticals() const;

  // One SQL query on the history database through the sqlite3 tool; rows
  // joined by newlines, columns by '|'. nullopt when there is no database.
  std::optional<std::string> sql(const std::string& query) const;

  // Another application: argv run with the session's environment, its
  // standard error appended to `error_file`.
  std::optional<testing::ChildProcess> other_app(const std::vector<std::string>& argv,
                                                 const std::string& input = {},
                                                 const std::string& error_file = "/dev/null");

 private:
  std::vector<std::string> env_prefix() const;
  testing::TempDir home_;
  std::optional<testing::ChildProcess> app_;
};

// How many times `needle` stands in `text`, overlaps included.
std::size_t occurrences(const std::string& text, const std::string& needle);

}  // namespace tessary::e2e
