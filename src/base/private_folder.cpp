#include "base/private_folder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <system_error>

namespace tessary {
namespace {

namespace fs = std::filesystem;

// 0 or the error number. Missing parents are made 0700 too, as the XDG
// base-directory rules ask of the folders they name.
int make_with_parents(const fs::path& dir) {
  if (::mkdir(dir.c_str(), 0700) == 0 || errno == EEXIST) return 0;
  if (errno != ENOENT) return errno;
  const fs::path parent = dir.parent_path();
  if (parent.empty() || parent == dir) return ENOENT;
  if (const int e = make_with_parents(parent); e != 0) return e;
  if (::mkdir(dir.c_str(), 0700) == 0 || errno == EEXIST) return 0;
  return errno;
}

// The descriptor of what is at `path` itself, a link included, and its
// status; -1 with errno set when there is nothing to open.
int open_in_place(const fs::path& path, struct stat& st) {
  const int fd = ::open(path.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return -1;
  if (::fstat(fd, &st) != 0) {
    const int e = errno;
    ::close(fd);
    errno = e;
    return -1;
  }
  return fd;
}

// chmod of the very file a descriptor holds: the name cannot be swapped for
// a link meanwhile. fchmod refuses O_PATH descriptors; their /proc entry
// reaches the same file.
int change_mode(int fd, mode_t mode) {
  return ::chmod(("/proc/self/fd/" + std::to_string(fd)).c_str(), mode);
}

class Closer {
 public:
  explicit Closer(int fd) : fd_(fd) {}
  ~Closer() { ::close(fd_); }
  Closer(const Closer&) = delete;
  Closer& operator=(const Closer&) = delete;

 private:
  int fd_;
};

}  // namespace

Status make_private_folder(const fs::path& dir) {
  auto failed = [&](const std::string& what, int e) { return error(what + " " + dir.string() + ": " + std::strerror(e)); };
  if (const int e = make_with_parents(dir); e != 0) return failed("cannot create the folder", e);
  struct stat st {};
  const int fd = open_in_place(dir, st);
  if (fd < 0) return failed("cannot read the folder", errno);
  Closer closer(fd);
  if (S_ISLNK(st.st_mode)) {
    // A folder the user moved elsewhere keeps its mode; one that others may
    // enter would need a change through the link.
    struct stat target {};
    if (::stat(dir.c_str(), &target) != 0)
      return error(dir.string() + " is a symbolic link that leads nowhere usable: " + std::strerror(errno));
    if (S_ISDIR(target.st_mode) && target.st_uid == ::getuid() && (target.st_mode & 077) == 0) return {};
    std::error_code ec;
    const fs::path to = fs::read_symlink(dir, ec);
    return error(dir.string() + " is a symbolic link to " + (ec ? std::string("another place") : to.string()) +
                 ", which is not a folder of this user's alone; no mode is changed through a link: make that "
                 "folder private (chmod 700) or put a folder in the link's place");
  }
  if (!S_ISDIR(st.st_mode)) return error(dir.string() + " is not a folder");
  if (st.st_uid != ::getuid()) return error("the folder " + dir.string() + " belongs to another user");
  // mkdir applies the umask, which may take the owner's own rights away too.
  if ((st.st_mode & 0777) != 0700 && change_mode(fd, 0700) != 0) return failed("cannot make private the folder", errno);
  return {};
}

Status narrow_private_file(const fs::path& path) {
  struct stat st {};
  const int fd = open_in_place(path, st);
  if (fd < 0) return errno == ENOENT ? Status{} : error("cannot read " + path.string() + ": " + std::strerror(errno));
  Closer closer(fd);
  if (S_ISLNK(st.st_mode)) return error(path.string() + " is a symbolic link; its mode is left as it is");
  if (!S_ISREG(st.st_mode) || st.st_uid != ::getuid() || (st.st_mode & 077) == 0) return {};
  if (change_mode(fd, st.st_mode & 0600) != 0) return error("cannot narrow " + path.string() + ": " + std::strerror(errno));
  return {};
}

}  // namespace tessary
