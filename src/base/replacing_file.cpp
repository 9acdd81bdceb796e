/*
 * Buffers writes in memory, flushes them to a temporary file made by mkostemp, and renames that
 * file over the target on commit. The first failure is kept and stops all later writes. The
 * destructor closes the descriptor and unlinks a temporary file that was never renamed.
 */
#include "base/replacing_file.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

namespace tessary {
namespace {

constexpr std::string_view kMark = ".tmp-";
constexpr std::size_t kRandomChars = 6;  // mkstemp's XXXXXX

}  // namespace

ReplacingFile::ReplacingFile(std::filesystem::path target) : target_(std::move(target)) {
  std::string temp = target_.string();
  temp += kMark;
  temp.append(kRandomChars, 'X');
  // Mode 0600, narrowed further by the umask at most.
  fd_ = ::mkostemp(temp.data(), O_CLOEXEC);
  if (fd_ < 0) {
    error_number_ = errno;
    return;
  }
  temp_ = std::move(temp);
}

ReplacingFile::~ReplacingFile() {
  if (fd_ >= 0) ::close(fd_);
  if (!temp_.empty()) ::unlink(temp_.c_str());
}

void ReplacingFile::fail_with(int error_number) {
  // Only the first failure is kept.
  if (!failed()) error_number_ = error_number;
}

void ReplacingFile::fail(std::string reason) {
  if (!failed()) reason_ = reason.empty() ? std::string("failed") : std::move(reason);
}

bool ReplacingFile::flush() {
  std::size_t done = 0;
  while (done < buffered_) {
    const ssize_t n = ::write(fd_, buffer_.data() + done, buffered_ - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // A write that returns 0 is counted as EIO.
      fail_with(n < 0 ? errno : EIO);
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  buffered_ = 0;
  return true;
}

bool ReplacingFile::write(const void* data, std::size_t size) {
  if (failed()) return false;
  const char* from = static_cast<const char*>(data);
  while (size > 0) {
    // A full buffer is flushed before more is copied. For example, 20000 bytes become two
    // 8192-byte flushes, and 3616 bytes wait for commit.
    if (buffered_ == buffer_.size() && !flush()) return false;
    const std::size_t n = std::min(size, buffer_.size() - buffered_);
    std::memcpy(buffer_.data() + buffered_, from, n);
    buffered_ += n;
    from += n;
    size -= n;
  }
  return true;
}

bool ReplacingFile::commit() {
  if (failed() || !flush()) return false;
  // Setting fd_ to -1 keeps the destructor from closing it a second time.
  const int fd = std::exchange(fd_, -1);
  if (::close(fd) != 0) {
    fail_with(errno);
    return false;
  }
  // When the rename fails, temp_ stays set and the destructor removes the temporary file.
  if (::rename(temp_.c_str(), target_.c_str()) != 0) {
    fail_with(errno);
    return false;
  }
  temp_.clear();
  return true;
}

std::string ReplacingFile::error_text() const {
  // A content reason takes precedence over the errno text.
  return target_.string() + ": " + (reason_.empty() ? std::string(std::strerror(error_number_)) : reason_);
}

// For example, "clips.json.tmp-a1B2c3" matches. ".tmp-abcdef" by itself does not, since the name
// must be longer than 11 characters.
bool is_unfinished_file_name(std::string_view name) {
  if (name.size() <= kMark.size() + kRandomChars) return false;
  const std::string_view mark = name.substr(name.size() - kRandomChars - kMark.size(), kMark.size());
  if (mark != kMark) return false;
  for (const char c : name.substr(name.size() - kRandomChars)) {
    const bool alnum = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    if (!alnum) return false;
  }
  return true;
}

}  // namespace tessary
