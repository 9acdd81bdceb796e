/*
 * Creates the folder and any parents with mode 0700, then requires a folder owned by the current
 * user and clears any group and other permission bits it has; each failure is an error naming the
 * folder, with the system's reason where a call failed.
 */
#include "shell/private_folder.h"

#include <glib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace tessary::shell {

Status make_private_folder(const std::filesystem::path& dir) {
  auto failed = [&](const std::string& what) { return error(what + " " + dir.string() + ": " + std::strerror(errno)); };
  if (g_mkdir_with_parents(dir.c_str(), 0700) != 0) return failed("cannot create the folder");
  struct stat st {};
  if (::stat(dir.c_str(), &st) != 0) return failed("cannot read the folder");
  if (!S_ISDIR(st.st_mode)) return error(dir.string() + " is not a folder");
  if (st.st_uid != ::getuid()) return error("the folder " + dir.string() + " belongs to another user");
  if ((st.st_mode & 077) != 0 && ::chmod(dir.c_str(), st.st_mode & 0700) != 0)
    return failed("cannot make private the folder");
  return {};
}

}  // namespace tessary::shell
