#pragma once
// A small HTTP(S) client on libcurl. One instance is shared by every thread:
// each request gets its own handles, so requests never wait on each other.
// A request has one deadline from its start until its body has been read.

#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "net/http_headers.h"

namespace tessary {

inline constexpr std::string_view kBrowserUserAgent =
    "Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7) AppleWebKit/605.1.15 (KHTML, like Gecko) "
    "Tessary";

struct HttpClientOptions {
  std::chrono::milliseconds timeout{8000};
  long max_redirects = 5;
  std::string user_agent{kBrowserUserAgent};
  // Trust only these certificates instead of the system's (tests).
  std::optional<std::string> ca_file;
};

struct HttpTransfer;

// A response whose head has arrived; the body is read piece by piece.
class HttpResponse {
 public:
  explicit HttpResponse(std::unique_ptr<HttpTransfer> transfer);
  HttpResponse(HttpResponse&&) noexcept;
  HttpResponse& operator=(HttpResponse&&) noexcept;
  ~HttpResponse();

  long status() const;
  // The address of the response after any redirects.
  const std::string& final_url() const;
  const HttpHeaders& headers() const;

  // The next piece of the body; an empty piece marks its end. Dropping the
  // response before the end abandons the transfer.
  Result<std::string> read_some();

 private:
  std::unique_ptr<HttpTransfer> transfer_;
};

class HttpClient {
 public:
  static Result<std::shared_ptr<HttpClient>> create(HttpClientOptions options = {});
  explicit HttpClient(HttpClientOptions options);

  // Sends a GET for an http or https address and returns once the head of the
  // final response is in. Fails on a bad address, a connection or TLS error,
  // too many redirects or the deadline.
  Result<HttpResponse> get(std::string_view url,
                           const std::vector<HttpHeader>& extra_headers = {}) const;

  const HttpClientOptions& options() const { return options_; }

 private:
  HttpClientOptions options_;
};

}  // namespace tessary
