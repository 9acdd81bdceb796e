#pragma once
// One clipboard manager under test, in its own throw-away HOME and XDG folders.

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "child.h"

namespace peer {

// A text the program stored, with the wall-clock time (ms) it was seen stored.
using Stored = std::pair<std::string, double>;

class Subject {
 public:
  Subject(std::string name, const std::filesystem::path& root);
  virtual ~Subject();
  Subject(const Subject&) = delete;
  Subject& operator=(const Subject&) = delete;

  const std::string& name() const { return name_; }
  // Before launch: fill the history the program will find.
  virtual bool seed_texts(int count) = 0;
  virtual bool seed_images(const std::vector<std::filesystem::path>& pngs) = 0;

  virtual bool launch() = 0;
  virtual void settle() {}  // once it runs: bring it to its resting state
  // Stored clips whose text starts with `prefix`; asynchronous, so that
  // asking never holds up the copies. `poll_lookup` gives nothing until done.
  virtual void begin_lookup(const std::string& prefix) = 0;
  virtual std::optional<std::vector<std::string>> poll_lookup() = 0;
  // Clips stored since the last call, waiting up to `wait` for news.
  virtual bool begin_watch() = 0;
  virtual std::vector<Stored> stored_since(std::chrono::milliseconds wait) = 0;
  virtual void end_watch() {}
  virtual long stored_count() = 0;
  virtual void stop() = 0;

  pid_t pid() const { return pid_; }
  std::vector<pid_t> processes() const;

 protected:
  void end_leftovers();  // whatever the program left running after its stop
  std::string name_;
  std::filesystem::path root_;
  std::string home_var_;
  Env env_;
  pid_t pid_ = -1;
};

std::unique_ptr<Subject> make_tessary(const std::filesystem::path& root, const std::string& program);
std::unique_ptr<Subject> make_copyq(const std::filesystem::path& root);

}  // namespace peer
