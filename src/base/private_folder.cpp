#include "base/private_folder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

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

}  // namespace

Status make_private_folder(const fs::path& dir) {
  auto failed = [&](const std::string& what, int e) { return error(what + " " + dir.string() + ": " + std::strerror(e)); };
  if (const int e = make_with_parents(dir); e != 0) return failed("cannot create the folder", e);
  struct stat st {};
  if (::stat(dir.c_str(), &st) != 0) return failed("cannot read the folder", errno);
  if (!S_ISDIR(st.st_mode)) return error(dir.string() + " is not a folder");
  if (st.st_uid != ::getuid()) return error("the folder " + dir.string() + " belongs to another user");
  // mkdir applies the umask, which may take the owner's own rights away too.
  if ((st.st_mode & 0777) != 0700 && ::chmod(dir.c_str(), 0700) != 0) return failed("cannot make private the folder", errno);
  return {};
}

}  // namespace tessary
