#pragma once
// Test support for the updater: private folders, keys and signatures made by
// the real minisign tool, a throw-away certificate authority and a loopback
// HTTPS server that trusts nothing but it.

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace tessary::updater::testing {

namespace fs = std::filesystem;

// Runs a shell command line; true when it exits with 0. Output goes to a log
// file that is printed on failure.
bool run(const std::string& command_line);

std::string read_text(const fs::path& file);
void write_bytes(const fs::path& file, const std::vector<std::uint8_t>& bytes);
void write_text(const fs::path& file, const std::string& text);
std::string base64(const std::string& bytes);
std::vector<std::uint8_t> random_bytes(std::size_t n);

// A fresh private folder, removed with everything in it at the end.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

// A minisign key pair made with `minisign -G -W`.
class SigningKey {
 public:
  explicit SigningKey(const fs::path& dir);
  // The configuration form: base64 of the whole ".pub" file.
  std::string pubkey_text() const;
  // The ".minisig" file made by `minisign -S` (`legacy`: with -l).
  std::string sign(const fs::path& file, bool legacy = false,
                   const std::string& trusted_comment = "release") const;
  // The base64 of that file, as the manifest carries it.
  std::string sign_base64(const fs::path& file, bool legacy = false) const;

 private:
  fs::path dir_;
};

// A certificate authority and a server certificate it issued, for `names`
// (an openssl subjectAltName value, e.g. "IP:127.0.0.1").
struct TestPki {
  fs::path ca_file;
  fs::path cert_file;
  fs::path key_file;
};
TestPki make_pki(const fs::path& dir, const std::string& names);

// `python3 https_server.py` on 127.0.0.1; ended by its process id.
class HttpsServer {
 public:
  HttpsServer(const fs::path& root, const TestPki& pki, const fs::path& request_log);
  ~HttpsServer();
  HttpsServer(const HttpsServer&) = delete;
  HttpsServer& operator=(const HttpsServer&) = delete;
  bool started() const { return port_ > 0; }
  std::string url(const std::string& path) const;
  int port() const { return port_; }

 private:
  pid_t pid_ = -1;
  int port_ = 0;
};

// The lines of the server's request log, each "path\tAccept\tUser-Agent".
std::vector<std::string> requests(const fs::path& request_log);

// A port on 127.0.0.1 that nothing listens on (bound, then released).
int closed_port();

}  // namespace tessary::updater::testing
