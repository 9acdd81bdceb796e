#include "state/log.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "base/clock.h"
#include "state/log_writer.h"

namespace tessary {
namespace {

// One write per line, so that lines from several threads or processes never
// mix inside each other; failures are ignored.
void write_once(int fd, const std::string& text) {
  ssize_t n;
  do {
    n = ::write(fd, text.data(), text.size());
  } while (n < 0 && errno == EINTR);
}

// "<seconds> <message>\n", as the file has it.
std::string stamped(std::string_view message) {
  std::string text = std::to_string(now_seconds());
  text.push_back(' ');
  text.append(message);
  text.push_back('\n');
  return text;
}

LogWriter& process_writer() {
  static LogWriter* writer = new LogWriter();  // lives until the process ends
  return *writer;
}

}  // namespace

LogWriter::~LogWriter() { delete path_.load(); }

void LogWriter::to_stderr(std::string_view message) {
  std::string text = "tessary: ";
  text.append(message);
  text.push_back('\n');
  write_once(stderr_fd_, text);
}

void LogWriter::line(std::string_view message) {
  to_stderr(message);
  const std::string* path = path_.load(std::memory_order_acquire);
  if (path == nullptr) {
    std::lock_guard lock(early_mu_);
    // Set meanwhile: the early lines are in the file already.
    path = path_.load(std::memory_order_acquire);
    if (path == nullptr) {
      std::string text = stamped(message);
      if (early_.size() + text.size() <= kEarlyBytes) early_ += text;
      else ++early_left_out_;
      return;
    }
  }
  append(*path, stamped(message));
}

void LogWriter::append(const std::string& path, const std::string& text) {
  // Opened per line: a deleted file is simply created again by the next line,
  // private to its user like everything in the data folder. Never through a
  // link: the lines still reach standard error, and the file again once the
  // link is gone.
  const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) {
    if (errno == ELOOP && !link_refused_.exchange(true))
      to_stderr("the log file " + path + " is a symbolic link, which is not written through; the log goes to "
                "standard error only until a file is in its place");
    return;
  }
  link_refused_.store(false);
  write_once(fd, text);
  ::close(fd);
}

void LogWriter::set_path(const std::filesystem::path& path) {
  std::lock_guard lock(early_mu_);
  if (path_.load(std::memory_order_acquire) != nullptr) return;
  auto* fresh = new std::string(path.string());
  // Before the path is published, so that they come first in the file.
  if (early_left_out_ > 0) {
    early_ += stamped(std::to_string(early_left_out_) +
                      " more lines said before the log file was set reached standard error only");
  }
  if (!early_.empty()) append(*fresh, early_);
  early_.clear();
  early_.shrink_to_fit();
  early_left_out_ = 0;
  path_.store(fresh, std::memory_order_release);
}

void log_line(std::string_view message) { process_writer().line(message); }
void log_stderr(std::string_view message) { process_writer().to_stderr(message); }
void set_log_path(const std::filesystem::path& path) { process_writer().set_path(path); }

}  // namespace tessary
