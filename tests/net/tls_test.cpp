// TLS checks of the shared client against `openssl s_server` on loopback with
// a certificate made for 127.0.0.1.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "net/http_client.h"
#include "prerequisite.h"

// Passed to posix_spawnp so s_server inherits the test's environment.
extern char** environ;

namespace tessary {
namespace {

namespace fs = std::filesystem;

// Binds to port 0 on loopback, reads back the port the kernel chose, and closes the socket so
// s_server can bind it.
std::uint16_t free_port() {
  const int s = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  ::bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  ::getsockname(s, reinterpret_cast<sockaddr*>(&addr), &len);
  ::close(s);
  return ntohs(addr.sin_port);
}

// True once a TCP connect to the port succeeds; SetUp polls this to see whether s_server is
// listening.
bool accepts(std::uint16_t port) {
  const int s = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(port);
  const bool ok = ::connect(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
  ::close(s);
  return ok;
}

class TlsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ::setenv("no_proxy", "127.0.0.1,localhost", 1);
    SKIP_OR_FAIL_UNLESS(std::system("command -v openssl >/dev/null 2>&1") == 0) << "openssl is not installed";
    // The process id in the directory name keeps concurrently running test binaries apart.
    dir = fs::temp_directory_path() / ("tessary-tls-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    cert = (dir / "cert.pem").string();
    const std::string key = (dir / "key.pem").string();
    const std::string make = "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes "
                             "-subj /CN=127.0.0.1 -addext subjectAltName=IP:127.0.0.1 -days 2 -keyout " +
                             key + " -out " + cert + " >/dev/null 2>&1";
    ASSERT_EQ(std::system(make.c_str()), 0);

    port = free_port();
    const std::string accept = "127.0.0.1:" + std::to_string(port);
    // -www makes s_server answer a GET with a status page, which gives the client a 200. The
    // /dev/null redirections below keep its output out of the test log.
    const char* argv[] = {"openssl", "s_server", "-quiet", "-www", "-accept", accept.c_str(),
                          "-cert", cert.c_str(), "-key", key.c_str(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const int rc = posix_spawnp(&server, "openssl", &actions, nullptr, const_cast<char**>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    ASSERT_EQ(rc, 0);
    // Polls for up to 250 × 20 ms, which is 5 seconds.
    for (int i = 0; i < 250 && !accepts(port); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_TRUE(accepts(port)) << "s_server did not start";
  }

  void TearDown() override {
    // server stays 0 unless the spawn happened, so only a started process is signalled and reaped.
    if (server > 0) {
      ::kill(server, SIGTERM);
      ::waitpid(server, nullptr, 0);
    }
    if (!dir.empty()) fs::remove_all(dir);
  }

  // Creates a new client on each call so that call's ca_file applies. host picks the name checked
  // against the certificate, while the port is always this fixture's s_server.
  Result<HttpResponse> get(const std::string& host, std::optional<std::string> ca) {
    HttpClientOptions options;
    options.timeout = std::chrono::seconds(5);
    options.ca_file = std::move(ca);
    auto client = HttpClient::create(options);
    if (!client) return error(client.error());
    return (*client)->get("https://" + host + ":" + std::to_string(port) + "/");
  }

  fs::path dir;
  std::string cert;
  std::uint16_t port = 0;
  pid_t server = 0;
};

TEST_F(TlsTest, TrustsOnlyVerifiedPeersForTheirOwnName) {
  auto trusted = get("127.0.0.1", cert);
  ASSERT_TRUE(trusted) << trusted.error();
  EXPECT_EQ(trusted->status(), 200);

  // Self-signed and not in the system store.
  EXPECT_FALSE(get("127.0.0.1", std::nullopt));
  // Right issuer, wrong name: the certificate names only 127.0.0.1.
  EXPECT_FALSE(get("localhost", cert));
}

}  // namespace
}  // namespace tessary
