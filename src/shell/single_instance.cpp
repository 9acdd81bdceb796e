#include "shell/single_instance.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <nlohmann/json.hpp>

namespace tessary::shell {
namespace {

constexpr std::size_t kMaxMessage = 1 << 20;
constexpr auto kForwardDeadline = std::chrono::seconds(5);

std::string sys_error(const char* what) { return std::string(what) + ": " + std::strerror(errno); }

Result<sockaddr_un> address(const std::filesystem::path& path) {
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  if (path.native().size() >= sizeof addr.sun_path) return error("socket path too long: " + path.string());
  std::memcpy(addr.sun_path, path.c_str(), path.native().size() + 1);
  return addr;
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

// Hands the launch to the primary: true once it acknowledged.
bool forward(const std::filesystem::path& socket_path, const Launch& launch) {
  auto addr = address(socket_path);
  if (!addr.ok()) return false;
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  set_timeouts(fd);
  bool ok = ::connect(fd, reinterpret_cast<const sockaddr*>(&*addr), sizeof *addr) == 0;
  if (ok) {
    nlohmann::json msg = {{"args", launch.args}, {"cwd", launch.working_dir}};
    ok = write_all(fd, msg.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
    ::shutdown(fd, SHUT_WR);
    std::string ack;
    ok = ok && read_all(fd, ack) && ack == "ok";
  }
  ::close(fd);
  return ok;
}

}  // namespace

Result<std::filesystem::path> SingleInstance::default_folder() {
  if (const char* run = std::getenv("XDG_RUNTIME_DIR"); run && *run) {
    struct stat st {};
    if (::stat(run, &st) == 0 && S_ISDIR(st.st_mode)) return std::filesystem::path(run);
  }
  std::filesystem::path dir = "/tmp/" + std::to_string(::getuid());
  if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return error(sys_error(("cannot create " + dir.string()).c_str()));
  struct stat st {};
  // Another user could have made the folder first: refuse anything not ours alone.
  if (::lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid() || (st.st_mode & 077) != 0)
    return error("unsafe instance folder " + dir.string());
  return dir;
}

std::string SingleInstance::instance_name(const std::string& identifier, const std::string& display) {
  std::string d = display;
  for (char& c : d)
    if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == '_')) c = '_';
  return identifier + "-" + d;
}

Result<SingleInstance::Role> SingleInstance::acquire(const std::filesystem::path& folder, const std::string& name,
                                                     const Launch& launch, Callback callback,
                                                     std::unique_ptr<SingleInstance>& primary) {
  auto lock_path = folder / (name + ".lock");
  auto socket_path = folder / (name + ".sock");
  auto addr = address(socket_path);
  if (!addr.ok()) return error(addr.error());
  auto deadline = std::chrono::steady_clock::now() + kForwardDeadline;
  while (true) {
    int lock_fd = ::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (lock_fd < 0) return error(sys_error(("cannot open " + lock_path.string()).c_str()));
    if (::flock(lock_fd, LOCK_EX | LOCK_NB) == 0) {
      // Ours: whatever socket is there belongs to a dead instance.
      ::unlink(socket_path.c_str());
      int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
      if (fd < 0) {
        ::close(lock_fd);
        return error(sys_error("socket"));
      }
      mode_t old = ::umask(077);
      int rc = ::bind(fd, reinterpret_cast<const sockaddr*>(&*addr), sizeof *addr);
      ::umask(old);
      if (rc != 0 || ::listen(fd, 16) != 0) {
        auto e = error(sys_error(("cannot listen on " + socket_path.string()).c_str()));
        ::close(fd);
        ::close(lock_fd);
        return e;
      }
      primary.reset(new SingleInstance(lock_fd, fd, socket_path, std::move(callback)));
      return Role::kPrimary;
    }
    ::close(lock_fd);
    if (forward(socket_path, launch)) return Role::kForwarded;
    // The primary holds the lock but is not listening yet (or just died):
    // try again until the deadline.
    if (std::chrono::steady_clock::now() > deadline) return error("the running instance does not answer");
    ::usleep(20 * 1000);
  }
}

SingleInstance::SingleInstance(int lock_fd, int listen_fd, std::filesystem::path socket_path, Callback callback)
    : lock_fd_(lock_fd), listen_fd_(listen_fd), socket_path_(std::move(socket_path)), callback_(std::move(callback)) {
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
  ::unlink(socket_path_.c_str());
  ::close(lock_fd_);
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
    ucred cred{};
    socklen_t len = sizeof cred;
    std::string message;
    bool same_user = ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) == 0 && cred.uid == ::getuid();
    if (same_user && read_all(fd, message)) {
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
