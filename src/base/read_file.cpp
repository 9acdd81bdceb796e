/*
 * Opens a path without blocking, refuses anything that is not a regular file or that exceeds
 * max_bytes, then reads in 64 KiB chunks into a string or byte vector. Every failure goes through
 * one helper that records the errno.
 */
#include "base/read_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace tessary {
namespace {

template <typename Bytes>
Result<Bytes> read_all(const std::filesystem::path& path, int* os_error, std::uint64_t max_bytes) {
  auto fail = [&](int e) {
    if (os_error) *os_error = e;
    // An errno of 0 marks a non-regular file, which has no system text.
    return error(e ? std::strerror(e) : "not a regular file");
  };
  // O_NONBLOCK: opening a FIFO must not wait for a writer.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return fail(errno);
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    // Gives fstat's errno, EISDIR for a folder, or 0 for any other type.
    const int e = S_ISREG(st.st_mode) ? errno : S_ISDIR(st.st_mode) ? EISDIR : 0;
    ::close(fd);
    return fail(e);
  }
  // The stated size is refused before reading anything.
  if (static_cast<std::uint64_t>(st.st_size) > max_bytes) {
    ::close(fd);
    return fail(EFBIG);
  }
  Bytes out;
  out.reserve(static_cast<std::size_t>(st.st_size));
  char buf[64 * 1024];
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      const int e = errno;
      ::close(fd);
      return fail(e);
    }
    // out.size() never exceeds max_bytes, so this subtraction cannot wrap.
    if (static_cast<std::uint64_t>(n) > max_bytes - out.size()) {
      ::close(fd);
      return fail(EFBIG);
    }
    out.insert(out.end(), buf, buf + n);
  }
  ::close(fd);
  return out;
}

}  // namespace

Result<std::string> read_file(const std::filesystem::path& path, int* os_error, std::uint64_t max_bytes) {
  return read_all<std::string>(path, os_error, max_bytes);
}

Result<std::vector<std::uint8_t>> read_file_bytes(const std::filesystem::path& path, int* os_error,
                                                  std::uint64_t max_bytes) {
  return read_all<std::vector<std::uint8_t>>(path, os_error, max_bytes);
}

// The arguments are separated by NUL bytes. For example, "a\0b\0" gives {"a","b"}: the final NUL
// ends the loop without adding an empty entry.
std::vector<std::string> own_command_line() {
  // /proc files report a size of 0 but read like regular ones.
  Result<std::string> all = read_file("/proc/self/cmdline");
  std::vector<std::string> out;
  if (!all) return out;
  std::size_t start = 0;
  while (start < all->size()) {
    std::size_t end = all->find('\0', start);
    if (end == std::string::npos) end = all->size();
    out.push_back(all->substr(start, end - start));
    start = end + 1;
  }
  return out;
}

}  // namespace tessary
