#pragma once
// A tiny threaded HTTP/1.1 server on a free loopback port, for tests and
// benchmarks. Answers each request from a table of canned responses and
// closes the connection after every response.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace tessary::testing {

struct CannedResponse {
  int status = 200;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  // Stall this long after sending `stall_after` bytes of the body (a slow server).
  std::chrono::milliseconds stall{0};
  std::size_t stall_after = 0;
  // Stall before sending anything at all instead.
  bool stall_before_head = false;
};

struct SeenRequest {
  std::string method;
  std::string target;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string header(std::string_view name) const;
};

class LocalHttpServer {
 public:
  LocalHttpServer();
  ~LocalHttpServer();
  LocalHttpServer(const LocalHttpServer&) = delete;
  LocalHttpServer& operator=(const LocalHttpServer&) = delete;

  // `target` is the path with its query, as the client sends it.
  void serve(const std::string& target, CannedResponse response);
  // "http://127.0.0.1:<port>" followed by `target`.
  std::string url(std::string_view target) const;
  std::uint16_t port() const { return port_; }
  std::vector<SeenRequest> requests();

 private:
  void accept_loop();
  void handle(int fd);
  bool stall(std::chrono::milliseconds how_long);

  int listener_ = -1;
  std::uint16_t port_ = 0;
  std::atomic<bool> stopping_{false};
  std::mutex mutex_;
  std::condition_variable wake_;
  std::map<std::string, CannedResponse> routes_;
  std::vector<SeenRequest> seen_;
  std::vector<int> open_fds_;
  std::vector<std::thread> workers_;
  std::thread acceptor_;
};

// Common response shapes.
CannedResponse html_page(std::string body, std::string content_type = "text/html; charset=utf-8");
CannedResponse redirect_to(std::string location, int status = 302);

}  // namespace tessary::testing
