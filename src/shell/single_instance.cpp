#include "shell/single_instance.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <nlohmann/json.hpp>
#include <optional>
#include <vector>

#include "base/private_folder.h"
#include "platform/xdg_dirs.h"

namespace tessary::shell {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t kMaxMessage = 1 << 20;
constexpr auto kForwardDeadline = std::chrono::seconds(5);

std::string sys_error(const std::string& what) { return what + ": " + std::strerror(errno); }

// The socket is reached through the folder's descriptor: the folder opened
// is the one used even if its path is swapped meanwhile, and a long folder
// path still fits a socket address.
Result<sockaddr_un> address(int folder_fd, const std::string& name) {
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  const std::string path = "/proc/self/fd/" + std::to_string(folder_fd) + "/" + name;
  if (path.size() >= sizeof addr.sun_path) return error("the instance name is too long for a socket: " + name);
  std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
  return addr;
}

std::optional<uid_t> peer_uid(int fd) {
  ucred cred{};
  socklen_t len = sizeof cred;
  if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0) return std::nullopt;
  return cred.uid;
}

bool write_all(int fd, const std::string& data) {
  std::size_t done = 0;
  while (done < data.size()) {
    ssize_t n = ::send(fd, data.data() + done, data.size() - done, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

// Reads until the peer shuts its side down; false past the size limit.
bool read_all(int fd, std::string& out) {
  char buf[4096];
  while (true) {
    ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) return true;
    out.append(buf, static_cast<std::size_t>(n));
    if (out.size() > kMaxMessage) return false;
  }
}

void set_timeouts(int fd) {
  timeval tv{2, 0};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
}

enum class Forward { kDelivered, kNoAnswer, kForeign };

// Hands the launch to the primary, once it is known to be this user's.
Forward forward(const sockaddr_un& addr, const Launch& launch) {
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return Forward::kNoAnswer;
  set_timeouts(fd);
  Forward result = Forward::kNoAnswer;
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0) {
    if (auto uid = peer_uid(fd); !uid || *uid != ::getuid()) {
      ::close(fd);
      return Forward::kForeign;
    }
    nlohmann::json msg = {{"args", launch.args}, {"cwd", launch.working_dir}};
    bool ok = write_all(fd, msg.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
    ::shutdown(fd, SHUT_WR);
    std::string ack;
    if (ok && read_all(fd, ack) && ack == "ok") result = Forward::kDelivered;
  }
  ::close(fd);
  return result;
}

// Opened as it is, else made; never through a link. Not opened for
// creation when it exists: the kernel refuses that for another user's file
// in a shared folder, and the owner is checked after.
int open_lock(int folder_fd, const std::string& name) {
  for (int attempt = 0; attempt < 8; ++attempt) {
    int fd = ::openat(folder_fd, name.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
    if (fd >= 0 || errno != ENOENT) return fd;
    fd = ::openat(folder_fd, name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;
}

// A real folder (not a link) of this user's that no one else may enter.
bool users_alone(const struct stat& st) {
  return S_ISDIR(st.st_mode) && st.st_uid == ::getuid() && (st.st_mode & 077) == 0;
}

std::string sanitised(std::string text) {
  for (char& c : text)
    if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == '_')) c = '_';
  return text;
}

std::string host_name() {
  char buf[256] = {};
  if (::gethostname(buf, sizeof buf - 1) != 0 || buf[0] == '\0') return "localhost";
  return buf;
}

}  // namespace

Result<InstancePlace> SingleInstance::default_place(const std::string& identifier, const std::string& display) {
  if (const char* run = std::getenv("XDG_RUNTIME_DIR"); run && run[0] == '/') {
    struct stat st {};
    if (::lstat(run, &st) == 0 && users_alone(st)) return InstancePlace{run, instance_name(identifier, display)};
  }
  // In the user's own cache folder, which no other account can create first.
  const fs::path folder = platform::xdg_cache_home() / identifier;
  if (Status s = make_private_folder(folder); !s) return error("no folder for the instance lock: " + s.error());
  return InstancePlace{folder, instance_name(sanitised(host_name()), display)};
}

std::string SingleInstance::instance_name(const std::string& prefix, const std::string& display) {
  return prefix + "-" + sanitised(display);
}

Result<SingleInstance::Role> SingleInstance::acquire(const fs::path& folder, const std::string& name,
                                                     const Launch& launch, Callback callback,
                                                     std::unique_ptr<SingleInstance>& primary) {
  const std::string lock_name = name + ".lock";
  const std::string socket_name = name + ".sock";
  const fs::path lock_path = folder / lock_name;
  const fs::path socket_path = folder / socket_name;
  const int folder_fd = ::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (folder_fd < 0) return error(sys_error("cannot open the instance folder " + folder.string()));
  auto fail = [folder_fd](std::string text) {
    ::close(folder_fd);
    return error(std::move(text));
  };
  auto addr = address(folder_fd, socket_name);
  if (!addr.ok()) return fail(addr.error());
  auto deadline = std::chrono::steady_clock::now() + kForwardDeadline;
  while (true) {
    int lock_fd = open_lock(folder_fd, lock_name);
    if (lock_fd < 0) return fail(sys_error("cannot open " + lock_path.string()));
    struct stat st {};
    if (::fstat(lock_fd, &st) != 0 || st.st_uid != ::getuid()) {
      ::close(lock_fd);
      return fail("the instance lock " + lock_path.string() + " belongs to another user");
    }
    if (::flock(lock_fd, LOCK_EX | LOCK_NB) == 0) {
      // Ours: whatever socket is there belongs to a dead instance.
      ::unlinkat(folder_fd, socket_name.c_str(), 0);
      int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
      if (fd < 0) {
        ::close(lock_fd);
        return fail(sys_error("cannot make a socket for " + socket_path.string()));
      }
      mode_t old = ::umask(077);
      int rc = ::bind(fd, reinterpret_cast<const sockaddr*>(&*addr), sizeof *addr);
      ::umask(old);
      if (rc != 0 || ::listen(fd, 16) != 0) {
        auto text = sys_error("cannot listen on " + socket_path.string());
        ::close(fd);
        ::close(lock_fd);
        return fail(text);
      }
      primary.reset(new SingleInstance(folder_fd, lock_fd, fd, socket_name, std::move(callback)));
      return Role::kPrimary;
    }
    ::close(lock_fd);
    switch (forward(*addr, launch)) {
      case Forward::kDelivered: ::close(folder_fd); return Role::kForwarded;
      case Forward::kForeign: return fail("the instance socket " + socket_path.string() + " belongs to another user");
      case Forward::kNoAnswer: break;
    }
    // The primary holds the lock but is not listening yet (or just died):
    // try again until the deadline.
    if (std::chrono::steady_clock::now() > deadline)
      return fail("the running instance does not answer on " + socket_path.string());
    ::usleep(20 * 1000);
  }
}

SingleInstance::SingleInstance(int folder_fd, int lock_fd, int listen_fd, std::string socket_name, Callback callback)
    : folder_fd_(folder_fd),
      lock_fd_(lock_fd),
      listen_fd_(listen_fd),
      socket_name_(std::move(socket_name)),
      callback_(std::move(callback)) {
  if (::pipe2(wake_fds_, O_CLOEXEC) != 0) wake_fds_[0] = wake_fds_[1] = -1;
  thread_ = std::thread([this] {
    pthread_setname_np(pthread_self(), "tessary-instance");
    serve();
  });
}

SingleInstance::~SingleInstance() {
  if (wake_fds_[1] >= 0) {
    char c = 0;
    (void)!::write(wake_fds_[1], &c, 1);
  }
  if (thread_.joinable()) thread_.join();
  ::close(listen_fd_);
  ::unlinkat(folder_fd_, socket_name_.c_str(), 0);
  ::close(lock_fd_);
  ::close(folder_fd_);
  for (int fd : wake_fds_)
    if (fd >= 0) ::close(fd);
}

void SingleInstance::serve() {
  while (true) {
    pollfd fds[2] = {{listen_fd_, POLLIN, 0}, {wake_fds_[0], POLLIN, 0}};
    int n = ::poll(fds, wake_fds_[0] >= 0 ? 2 : 1, -1);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 || (fds[1].revents & POLLIN)) return;
    if (!(fds[0].revents & POLLIN)) continue;
    int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    set_timeouts(fd);
    // Only this user's launches: another account's is closed unread.
    std::string message;
    auto uid = peer_uid(fd);
    if (uid && *uid == ::getuid() && read_all(fd, message)) {
      auto msg = nlohmann::json::parse(message, nullptr, false);
      if (msg.is_object() && msg.value("args", nlohmann::json()).is_array() && msg.value("cwd", nlohmann::json()).is_string()) {
        Launch launch;
        for (const auto& a : msg["args"])
          if (a.is_string()) launch.args.push_back(a.get<std::string>());
        launch.working_dir = msg["cwd"].get<std::string>();
        write_all(fd, "ok");
        ::close(fd);
        if (callback_) callback_(std::move(launch));
        continue;
      }
    }
    ::close(fd);
  }
}

}  // namespace tessary::shell
