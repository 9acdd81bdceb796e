#pragma once
// One call of a program command as the dispatcher sees it: the name, the
// arguments object as JSON text, the calling window and a reply channel that
// is answered once. The shell's own invoke is adapted to this, so the commands
// never depend on the shell.

#include <memory>
#include <string>

namespace tessary {

// Answered once: the first resolve or reject counts, later ones are ignored.
// Either may come from any thread.
class ReplyChannel {
 public:
  virtual ~ReplyChannel() = default;
  // `json` is one JSON value.
  virtual void resolve(std::string json) = 0;
  // The page's call fails with exactly `message`.
  virtual void reject(std::string message) = 0;
};

struct CommandInvoke {
  std::string command;
  // The arguments object as JSON text; the shell hands it over parsed, so a
  // key the page gave twice is already down to one.
  std::string args_json = "{}";
  std::string window_label;
  std::shared_ptr<ReplyChannel> reply;
};

}  // namespace tessary
