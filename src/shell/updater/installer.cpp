/*
 * Starts a downloaded installer script. `launch_installer` checks the kind, and
 * `write_private_file` puts the bytes in a fresh owner-only folder under the temporary root. The
 * script then runs through /bin/sh, with the running executable's path as its argument, in a
 * session of its own and with no descriptors above the standard streams. A script that is written
 * stays on disk for the installer; only a failed write removes it.
 */
#include "shell/updater/installer.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

extern char** environ;

namespace tessary::updater {
namespace {

std::string errno_text(int err) { return std::strerror(err); }

// Loops until every byte is written, since write may take only part of the buffer; an interrupted
// call is retried, and a zero or negative result ends with the errno text.
Status write_all(int fd, std::span<const std::uint8_t> bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return error(errno_text(errno));
    done += static_cast<std::size_t>(n);
  }
  return {};
}

Result<std::filesystem::path> write_private_file(std::span<const std::uint8_t> package,
                                                 const std::filesystem::path& temp_root) {
  std::string pattern = (temp_root / "update-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr)
    return error("could not create a temporary folder in " + temp_root.string() + ": " + errno_text(errno));
  const std::filesystem::path file = std::filesystem::path(pattern) / "installer.sh";
  // O_EXCL and O_NOFOLLOW make the open fail rather than reuse or follow anything already at that
  // name, and mode 0700 lets the owner read and execute the script.
  const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0700);
  if (fd < 0) return error("could not create " + file.string() + ": " + errno_text(errno));
  Status written = write_all(fd, package);
  if (written && ::fsync(fd) != 0) written = error(errno_text(errno));
  // The first failure is kept: close is still attempted after a write or fsync error, but its own
  // error only replaces success.
  if (::close(fd) != 0 && written) written = error(errno_text(errno));
  if (!written) {
    ::unlink(file.c_str());
    ::rmdir(pattern.c_str());
    return error("could not write " + file.string() + ": " + written.error());
  }
  return file;
}

}  // namespace

bool is_supported_installer(std::string_view kind) { return kind == "sh"; }

Result<int> launch_installer(std::string_view kind, std::span<const std::uint8_t> package,
                             const InstallerLaunch& where) {
  if (!is_supported_installer(kind))
    return error("installer kind \"" + std::string(kind) + "\" is not supported");
  auto file = write_private_file(package, where.temp_root);
  if (!file) return Error{file.error()};

  const std::string shell = "/bin/sh";
  const std::string script = file->string();
  const std::string exe = where.executable.string();
  std::vector<char*> argv = {const_cast<char*>("sh"), const_cast<char*>(script.c_str()),
                             const_cast<char*>(exe.c_str()), nullptr};
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  // A session of its own: the installer must survive our exit and the
  // terminal (if any) going away.
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID);
  // Nothing of ours beyond the standard streams: an inherited instance lock
  // or database handle would outlive us in the installer.
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  pid_t pid = 0;
  const int rc = ::posix_spawn(&pid, shell.c_str(), &actions, &attr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  // posix_spawn returns the error number instead of setting errno, so rc itself is turned into
  // text.
  if (rc != 0) return error("could not start the installer: " + errno_text(rc));
  return static_cast<int>(pid);
}

Result<std::filesystem::path> running_executable() {
  std::error_code ec;
  auto path = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return error("could not find the running executable: " + ec.message());
  return path;
}

}  // namespace tessary::updater
