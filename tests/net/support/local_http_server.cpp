#include "local_http_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <pthread.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <strings.h>

namespace tessary::testing {
namespace {

// Setup failures print the errno text and abort the process.
void die(const char* what) {
  std::perror(what);
  std::abort();
}

// A short send advances the view and loops; an error or a zero-byte send returns false.
// MSG_NOSIGNAL makes a write to a closed peer return an error instead of raising SIGPIPE.
bool send_all(int fd, std::string_view data) {
  while (!data.empty()) {
    const ssize_t n = ::send(fd, data.data(), data.size(), MSG_NOSIGNAL);
    if (n <= 0) return false;
    data.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

// Statuses outside this list still get a reason phrase, so the status line keeps its three parts.
const char* reason(int status) {
  switch (status) {
    case 200: return "OK";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 303: return "See Other";
    case 307: return "Temporary Redirect";
    case 404: return "Not Found";
    case 500: return "Internal Server Error";
    default: return "Status";
  }
}

}  // namespace

// Matches by exact length and case-insensitive comparison, and the first match wins. Returns an
// empty string when the header is absent, so an absent header and an empty value look the same.
std::string SeenRequest::header(std::string_view name) const {
  for (const auto& [n, v] : headers) {
    if (n.size() == name.size() && ::strncasecmp(n.data(), name.data(), n.size()) == 0) return v;
  }
  return {};
}

CannedResponse html_page(std::string body, std::string content_type) {
  CannedResponse r;
  r.headers.emplace_back("Content-Type", std::move(content_type));
  r.body = std::move(body);
  return r;
}

// Carries no body, so the response goes out with Content-Length 0.
CannedResponse redirect_to(std::string location, int status) {
  CannedResponse r;
  r.status = status;
  r.headers.emplace_back("Location", std::move(location));
  return r;
}

LocalHttpServer::LocalHttpServer() {
  // SOCK_CLOEXEC keeps the listening socket out of child processes the tests spawn.
  listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listener_ < 0) die("socket");
  const int one = 1;
  ::setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the kernel pick a free port; getsockname below reads back the one it chose.
  addr.sin_port = 0;
  if (::bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) die("bind");
  if (::listen(listener_, 64) != 0) die("listen");
  socklen_t len = sizeof addr;
  if (::getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &len) != 0) die("getsockname");
  port_ = ntohs(addr.sin_port);
  // The acceptor starts last, so listener_ and port_ are set before it reads them.
  acceptor_ = std::thread([this] { accept_loop(); });
}

LocalHttpServer::~LocalHttpServer() {
  // The order matters. stopping_ is set first so the acceptor and stall predicates see it.
  // Shutting down the listener makes the blocked accept4 return. Shutting down each open
  // connection unblocks recv in the workers, and notify_all ends pending stalls. The acceptor is
  // joined before the workers because it may still append to workers_.
  stopping_ = true;
  ::shutdown(listener_, SHUT_RDWR);
  {
    std::lock_guard<std::mutex> g(mutex_);
    for (int fd : open_fds_) ::shutdown(fd, SHUT_RDWR);
  }
  wake_.notify_all();
  acceptor_.join();
  for (auto& w : workers_) w.join();
  ::close(listener_);
}

void LocalHttpServer::serve(const std::string& target, CannedResponse response) {
  // Replaces any earlier response for the same target, and may be called while connections are
  // being served.
  std::lock_guard<std::mutex> g(mutex_);
  routes_[target] = std::move(response);
}

std::string LocalHttpServer::url(std::string_view target) const {
  return "http://127.0.0.1:" + std::to_string(port_) + std::string(target);
}

std::vector<SeenRequest> LocalHttpServer::requests() {
  std::lock_guard<std::mutex> g(mutex_);
  // Returns a copy taken under the lock, so callers can inspect it while workers keep appending.
  return seen_;
}

void LocalHttpServer::accept_loop() {
  pthread_setname_np(pthread_self(), "test-http-accept");
  while (!stopping_) {
    const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) {
      // Errors that are not caused by shutdown are retried.
      if (stopping_) return;
      continue;
    }
    std::lock_guard<std::mutex> g(mutex_);
    // This is rechecked under the lock. The destructor sets stopping_ before its sweep of
    // open_fds_ under the same lock, so any fd accepted after that sweep is closed here and never
    // gets a worker that nothing would shut down.
    if (stopping_) {
      ::close(fd);
      return;
    }
    open_fds_.push_back(fd);
    // workers_ only grows. Threads are joined in the destructor, not as they finish.
    workers_.emplace_back([this, fd] { handle(fd); });
  }
}

// Returns true if the full time passed, or false if stopping_ woke it early. Callers then skip the
// remaining sends at shutdown.
bool LocalHttpServer::stall(std::chrono::milliseconds how_long) {
  std::unique_lock<std::mutex> lock(mutex_);
  return !wake_.wait_for(lock, how_long, [this] { return stopping_.load(); });
}

void LocalHttpServer::handle(int fd) {
  pthread_setname_np(pthread_self(), "test-http-conn");
  std::string head;
  char buf[4096];
  // Reads until the blank line that ends the head, 64 KiB, or a closed or failed connection.
  // Request bodies are never read.
  while (head.find("\r\n\r\n") == std::string::npos && head.size() < 65536) {
    const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    if (n <= 0) break;
    head.append(buf, static_cast<std::size_t>(n));
  }

  SeenRequest req;
  // For "GET /page?q=1 HTTP/1.1", sp1 is 3 and sp2 follows the target, giving method "GET" and
  // target "/page?q=1". Without two spaces the method stays empty and no response is written.
  const auto line_end = head.find("\r\n");
  if (line_end != std::string::npos) {
    const std::string line = head.substr(0, line_end);
    const auto sp1 = line.find(' ');
    const auto sp2 = line.find(' ', sp1 + 1);
    if (sp1 != std::string::npos && sp2 != std::string::npos) {
      req.method = line.substr(0, sp1);
      req.target = line.substr(sp1 + 1, sp2 - sp1 - 1);
    }
    std::size_t pos = line_end + 2;
    while (true) {
      const auto next = head.find("\r\n", pos);
      // Stops at the blank line (next equals pos) or where the head was cut off.
      if (next == std::string::npos || next == pos) break;
      const std::string h = head.substr(pos, next - pos);
      const auto colon = h.find(':');
      if (colon != std::string::npos) {
        std::size_t v = colon + 1;
        while (v < h.size() && h[v] == ' ') ++v;
        req.headers.emplace_back(h.substr(0, colon), h.substr(v));
      }
      pos = next + 2;
    }
  }

  // Unregistered targets get a 404 with an empty body.
  CannedResponse resp;
  resp.status = 404;
  bool known = false;
  // An empty or malformed head is neither recorded nor answered.
  if (!req.method.empty()) {
    std::lock_guard<std::mutex> g(mutex_);
    seen_.push_back(req);
    // Lookup is an exact string match that includes the query.
    if (auto it = routes_.find(req.target); it != routes_.end()) {
      resp = it->second;
      known = true;
    }
  }
  if (!req.method.empty()) {
    // Only unknown targets get this Content-Type; known routes send just their own headers.
    if (!known) resp.headers.emplace_back("Content-Type", "text/plain");
    std::string out = "HTTP/1.1 " + std::to_string(resp.status) + " " + reason(resp.status) + "\r\n";
    for (const auto& [n, v] : resp.headers) out += n + ": " + v + "\r\n";
    // The length comes from the body, and every connection carries a single response.
    out += "Content-Length: " + std::to_string(resp.body.size()) + "\r\nConnection: close\r\n\r\n";
    // A HEAD request still gets the full body's Content-Length but no body bytes.
    const bool head_only = req.method == "HEAD";
    // With stall_before_head, nothing is sent if shutdown cut the wait short.
    const bool go = !resp.stall_before_head || stall(resp.stall);
    if (go && send_all(fd, out) && !head_only) {
      std::string_view body = resp.body;
      if (resp.stall.count() > 0 && !resp.stall_before_head) {
        // stall_after is clamped to the body size. With 10 on a 1000-byte body, 10 bytes go out,
        // then the wait, then the other 990. With 0, the wait comes before any body byte.
        const std::size_t first = std::min(resp.stall_after, body.size());
        if (send_all(fd, body.substr(0, first)) && stall(resp.stall)) send_all(fd, body.substr(first));
      } else {
        send_all(fd, body);
      }
    }
  }
  ::shutdown(fd, SHUT_WR);
  // Let the client read everything before the socket goes away.
  while (::recv(fd, buf, sizeof buf, 0) > 0) {
  }
  // The fd is erased from open_fds_ under the lock before it is closed, so the destructor's sweep
  // never shuts down a descriptor number that close has released.
  std::lock_guard<std::mutex> g(mutex_);
  std::erase(open_fds_, fd);
  ::close(fd);
}

}  // namespace tessary::testing
