#include "shell/single_instance.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <nlohmann/json.hpp>
#include <optional>
#include <utility>
#include <vector>

#include "base/private_folder.h"
#include "platform/xdg_dirs.h"

namespace tessary::shell {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t kMaxMessage = 1 << 20;
constexpr auto kForwardDeadline = std::chrono::seconds(5);
// A launch sends its few bytes at once. The deadline covers the whole
// message, so a client trickling bytes cannot stretch it.
constexpr auto kConnectionDeadline = std::chrono::seconds(2);
// Connections read at once; more wait in the listen queue. Bounds the
// descriptors a client opening connections in a loop can take.
constexpr std::size_t kMaxConnections = 32;

using Clock = std::chrono::steady_clock;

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

// Milliseconds left until `deadline` for poll, rounded up.
int millis_until(Clock::time_point deadline) {
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left <= 0 ? 0 : static_cast<int>(std::min<long long>(left, 60'000));
}

// False when the deadline passes first.
bool wait_until(int fd, short events, Clock::time_point deadline) {
  while (true) {
    pollfd p{fd, events, 0};
    const int n = ::poll(&p, 1, millis_until(deadline));
    if (n > 0) return true;
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 || Clock::now() >= deadline) return false;
  }
}

// On a non-blocking socket.
bool write_all(int fd, const std::string& data, Clock::time_point deadline) {
  std::size_t done = 0;
  while (done < data.size()) {
    const ssize_t n = ::send(fd, data.data() + done, data.size() - done, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && wait_until(fd, POLLOUT, deadline)) continue;
    return false;
  }
  return true;
}

enum class Read { kMore, kEnd, kFailed };

// Takes what has arrived without waiting; kEnd once the peer has shut its
// side down, kFailed on an error or past the size limit.
Read read_available(int fd, std::string& out) {
  char buf[4096];
  while (true) {
    const ssize_t n = ::recv(fd, buf, sizeof buf, MSG_DONTWAIT);
    if (n == 0) return Read::kEnd;
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno == EAGAIN || errno == EWOULDBLOCK ? Read::kMore : Read::kFailed;
    }
    out.append(buf, static_cast<std::size_t>(n));
    if (out.size() > kMaxMessage) return Read::kFailed;
  }
}

bool read_all(int fd, std::string& out, Clock::time_point deadline) {
  while (true) {
    switch (read_available(fd, out)) {
      case Read::kEnd: return true;
      case Read::kFailed: return false;
      case Read::kMore:
        if (!wait_until(fd, POLLIN, deadline)) return false;
    }
  }
}

std::optional<Launch> parse_launch(const std::string& message) {
  auto msg = nlohmann::json::parse(message, nullptr, false);
  if (!msg.is_object() || !msg.value("args", nlohmann::json()).is_array() || !msg.value("cwd", nlohmann::json()).is_string())
    return std::nullopt;
  Launch launch;
  for (const auto& a : msg["args"])
    if (a.is_string()) launch.args.push_back(a.get<std::string>());
  launch.working_dir = msg["cwd"].get<std::string>();
  return launch;
}

constexpr char kTaken[] = "ok";
constexpr char kQuitting[] = "quitting";

enum class Forward { kDelivered, kQuitting, kNoAnswer, kForeign };

// Hands the launch to the primary, once it is known to be this user's. The
// whole exchange ends by `deadline`, however the other end paces it.
Forward forward(const sockaddr_un& addr, const Launch& launch, Clock::time_point deadline) {
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return Forward::kNoAnswer;
  Forward result = Forward::kNoAnswer;
  // A full listen queue refuses at once (EAGAIN) rather than waiting.
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0) {
    if (auto uid = peer_uid(fd); !uid || *uid != ::getuid()) {
      ::close(fd);
      return Forward::kForeign;
    }
    nlohmann::json msg = {{"args", launch.args}, {"cwd", launch.working_dir}};
    bool ok = write_all(fd, msg.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace), deadline);
    ::shutdown(fd, SHUT_WR);
    std::string ack;
    if (ok && read_all(fd, ack, deadline)) {
      if (ack == kTaken) result = Forward::kDelivered;
      if (ack == kQuitting) result = Forward::kQuitting;
    }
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
  auto deadline = Clock::now() + kForwardDeadline;
  bool quitting = false;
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
    switch (forward(*addr, launch, deadline)) {
      case Forward::kDelivered: ::close(folder_fd); return Role::kForwarded;
      case Forward::kForeign: return fail("the instance socket " + socket_path.string() + " belongs to another user");
      case Forward::kQuitting:
        // Its lock goes when its process ends. Asked again each round: a
        // launch beside this one may have become the instance meanwhile.
        if (!std::exchange(quitting, true)) deadline = std::max(deadline, Clock::now() + kQuitWait);
        break;
      case Forward::kNoAnswer: break;
    }
    // The primary holds the lock but is not listening yet (or just died),
    // or it is quitting: try again until the deadline.
    if (Clock::now() >= deadline) {
      if (quitting)
        return fail("the running instance is quitting and did not end within " +
                    std::to_string(kQuitWait.count()) + " s");
      return fail("the running instance does not answer on " + socket_path.string());
    }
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

// Launches as they come. Every connection is read beside the others and
// dropped at its deadline, so a client that is slow or silent on purpose
// holds up neither the next launch nor this thread.
void SingleInstance::serve() {
  struct Connection {
    int fd;
    Clock::time_point deadline;
    std::string message;
  };
  std::vector<Connection> open;
  while (true) {
    std::vector<pollfd> fds;
    fds.push_back({wake_fds_[0], POLLIN, 0});
    fds.push_back({open.size() < kMaxConnections ? listen_fd_ : -1, POLLIN, 0});
    int timeout = -1;
    for (const Connection& c : open) {
      fds.push_back({c.fd, POLLIN, 0});
      const int left = millis_until(c.deadline);
      if (timeout < 0 || left < timeout) timeout = left;
    }
    const int n = ::poll(fds.data(), fds.size(), timeout);
    if (n < 0 && errno != EINTR) break;
    if (fds[0].revents & POLLIN) break;
    const auto now = Clock::now();
    std::vector<Connection> still_open;
    std::vector<Launch> launches;
    for (std::size_t i = 0; i < open.size(); ++i) {
      Connection& c = open[i];
      const Read read = fds[i + 2].revents ? read_available(c.fd, c.message) : Read::kMore;
      if (read == Read::kMore && now < c.deadline) {
        still_open.push_back(std::move(c));
        continue;
      }
      if (read == Read::kEnd) {
        if (auto launch = parse_launch(c.message)) {
          // A few bytes into an empty socket buffer: never waits.
          if (quitting_) {
            (void)write_all(c.fd, kQuitting, now);
          } else {
            (void)write_all(c.fd, kTaken, now);
            launches.push_back(std::move(*launch));
          }
        }
      }
      ::close(c.fd);
    }
    open = std::move(still_open);
    if (callback_)
      for (Launch& launch : launches) callback_(std::move(launch));
    if (fds[1].revents & POLLIN) {
      const int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
      if (fd < 0) continue;
      // Only this user's launches: another account's is closed unread.
      if (auto uid = peer_uid(fd); !uid || *uid != ::getuid()) {
        ::close(fd);
        continue;
      }
      open.push_back({fd, Clock::now() + kConnectionDeadline, {}});
    }
  }
  for (const Connection& c : open) ::close(c.fd);
}

}  // namespace tessary::shell
