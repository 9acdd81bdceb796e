#pragma once
// Tells whether anything read a file's content: every read(2) of it raises
// an inotify IN_ACCESS event, while opening it or asking its size does not.
// The watch follows the file (its inode) through renames.

#include <sys/inotify.h>
#include <unistd.h>

#include <filesystem>

namespace tessary::testing_support {

class ReadWatch {
 public:
  explicit ReadWatch(const std::filesystem::path& file) : fd_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
    if (fd_ >= 0 && ::inotify_add_watch(fd_, file.c_str(), IN_ACCESS) < 0) {
      ::close(fd_);
      fd_ = -1;
    }
  }
  ~ReadWatch() {
    if (fd_ >= 0) ::close(fd_);
  }
  ReadWatch(const ReadWatch&) = delete;
  ReadWatch& operator=(const ReadWatch&) = delete;

  bool watching() const { return fd_ >= 0; }
  // Whether the file was read since the watch began (or since the last call
  // that said so).
  bool was_read() {
    alignas(inotify_event) char buf[4096];
    bool read = false;
    for (ssize_t n; (n = ::read(fd_, buf, sizeof buf)) > 0;) {
      for (char* p = buf; p < buf + n;) {
        const auto* event = reinterpret_cast<const inotify_event*>(p);
        if (event->mask & IN_ACCESS) read = true;
        p += sizeof(inotify_event) + event->len;
      }
    }
    return read;
  }

 private:
  int fd_;
};

}  // namespace tessary::testing_support
