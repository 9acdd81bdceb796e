/*
 * Helpers for the updater tests that run real tools: shell commands for minisign and openssl, a
 * python HTTPS server, and temporary folders. `run` logs each command's output and prints it only
 * on failure. `SigningKey` and `make_pki` write their files into a given folder, and `HttpsServer`
 * serves a root folder with the certificate `make_pki` issued. It reports the port it picked on
 * its first line of output.
 */
#include "support.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sodium.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>

extern char** environ;

namespace tessary::updater::testing {

bool run(const std::string& command_line) {
  // `mkstemp` claims a unique name. The descriptor is closed at once because the shell redirection
  // reopens the file by name.
  char log_name[] = "/tmp/updater-test-cmd-XXXXXX";
  const int fd = mkstemp(log_name);
  if (fd >= 0) close(fd);
  // Standard input comes from /dev/null so a command cannot wait for input. Only an exit status of
  // 0 counts as success.
  const int rc = std::system((command_line + " >" + log_name + " 2>&1 </dev/null").c_str());
  const bool ok = rc == 0;
  if (!ok) std::cerr << "command failed: " << command_line << "\n" << read_text(log_name);
  std::remove(log_name);
  return ok;
}

std::string read_text(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void write_bytes(const fs::path& file, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

void write_text(const fs::path& file, const std::string& text) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out << text;
}

std::string base64(const std::string& bytes) {
  // The encoded length includes a terminating NUL. For 3 bytes it is 5, which leaves 4 characters
  // after the resize below.
  std::string out(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()),
                    bytes.size(), sodium_base64_VARIANT_ORIGINAL);
  out.resize(out.size() - 1);  // the terminating NUL
  return out;
}

std::vector<std::uint8_t> random_bytes(std::size_t n) {
  std::vector<std::uint8_t> bytes(n);
  randombytes_buf(bytes.data(), bytes.size());
  return bytes;
}

TempDir::TempDir() {
  std::string pattern = (fs::temp_directory_path() / "updater-test-XXXXXX").string();
  // `mkdtemp` fills in the X's in place and creates the folder. Without a folder no test can go
  // on, so the process aborts.
  if (mkdtemp(pattern.data()) == nullptr) std::abort();
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ec;
  // The error_code form keeps the destructor from throwing when removal fails.
  fs::remove_all(path_, ec);
}

SigningKey::SigningKey(const fs::path& dir) : dir_(dir) {
  fs::create_directories(dir_);
  // -G makes a new pair, -W leaves the secret key without a password, and -f lets an existing pair
  // in the folder be replaced.
  run("minisign -G -W -f -p '" + (dir_ / "key.pub").string() + "' -s '" + (dir_ / "key.sec").string() + "'");
}

std::string SigningKey::pubkey_text() const { return base64(read_text(dir_ / "key.pub")); }

std::string SigningKey::sign(const fs::path& file, bool legacy, const std::string& trusted_comment) const {
  // Legacy and prehashed signatures go to different files, so both can be made for the same
  // package.
  const fs::path sig = file.string() + (legacy ? ".legacy.minisig" : ".minisig");
  run(std::string("minisign -S") + (legacy ? " -l" : "") + " -s '" + (dir_ / "key.sec").string() + "' -m '" +
      file.string() + "' -x '" + sig.string() + "' -t '" + trusted_comment + "'");
  return read_text(sig);
}

std::string SigningKey::sign_base64(const fs::path& file, bool legacy) const {
  return base64(sign(file, legacy));
}

TestPki make_pki(const fs::path& dir, const std::string& names) {
  fs::create_directories(dir);
  // `d` opens a single quote, and each use closes it: d + "ca.key'" gives '<dir>/ca.key'.
  const std::string d = "'" + dir.string() + "/";
  write_text(dir / "server.ext",
             "basicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\nsubjectAltName=" + names + "\n");
  // Each key is a P-256 EC key, and -nodes leaves it unencrypted so the server can load it without
  // a password.
  const std::string ec = " -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes";
  // A self-signed CA valid for two days, marked CA:TRUE and allowed to sign certificates.
  run("openssl req -x509" + ec + " -keyout " + d + "ca.key' -out " + d +
      "ca.pem' -days 2 -subj '/CN=Updater Test CA'"
      " -addext 'basicConstraints=critical,CA:TRUE' -addext 'keyUsage=critical,keyCertSign,cRLSign'");
  run("openssl req" + ec + " -keyout " + d + "server.key' -out " + d + "server.csr' -subj '/CN=updates test'");
  // The CA signs the server certificate with the extensions from server.ext, which carry the
  // subjectAltName `names`.
  run("openssl x509 -req -in " + d + "server.csr' -CA " + d + "ca.pem' -CAkey " + d +
      "ca.key' -CAcreateserial -days 2 -out " + d + "server.pem' -extfile " + d + "server.ext'");
  return TestPki{dir / "ca.pem", dir / "server.pem", dir / "server.key"};
}

HttpsServer::HttpsServer(const fs::path& root, const TestPki& pki, const fs::path& request_log) {
  int out[2];
  if (pipe(out) != 0) return;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // In the child, stdout becomes the write end of the pipe and the read end is closed.
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  const std::string script = std::string(TESSARY_UPDATER_TEST_DIR) + "/https_server.py";
  const std::string args[] = {"python3", script, root.string(), pki.cert_file.string(),
                              pki.key_file.string(), request_log.string()};
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  const int rc = posix_spawnp(&pid_, "python3", &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // The parent closes its write end, so the read below sees end-of-file if the server dies before
  // printing.
  close(out[1]);
  if (rc != 0) {
    pid_ = -1;
    close(out[0]);
    return;
  }
  std::string line;
  char c;
  while (read(out[0], &c, 1) == 1 && c != '\n') line.push_back(c);
  close(out[0]);
  // Text that is not a number gives 0, and `started()` then reports false.
  port_ = std::atoi(line.c_str());
}

HttpsServer::~HttpsServer() {
  if (pid_ <= 0) return;
  // SIGTERM stops the server, and `waitpid` reaps it so no zombie is left.
  kill(pid_, SIGTERM);
  int status = 0;
  waitpid(pid_, &status, 0);
}

std::string HttpsServer::url(const std::string& path) const {
  return "https://127.0.0.1:" + std::to_string(port_) + path;
}

std::vector<std::string> requests(const fs::path& request_log) {
  std::vector<std::string> lines;
  std::ifstream in(request_log);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

int closed_port() {
  // Binding to port 0 on loopback lets the kernel pick a free port, which `getsockname` then
  // reads. The socket never listens, and closing it releases the port.
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  socklen_t len = sizeof addr;
  getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  close(fd);
  return ntohs(addr.sin_port);
}

}  // namespace tessary::updater::testing
