/*
 * Fetches one HTTPS address into memory with libcurl. `https_get` sets up an easy handle that
 * refuses every other scheme, even on redirects, checks the peer and host name, and applies the
 * request's timeouts, while `on_body` appends each chunk to a `Sink` that enforces the byte cap.
 * libcurl's global set-up runs once per process, before the first handle. A 2xx answer gives the
 * body; anything else is an error that names the address.
 */
#include "shell/updater/https_get.h"

#include <curl/curl.h>

#include <memory>
#include <mutex>

namespace tessary::updater {
namespace {

// Collects the body across write callbacks; `overflow` lets the caller tell a cap hit apart from
// other transfer failures.
struct Sink {
  std::vector<std::uint8_t> body;
  std::size_t limit = 0;
  bool overflow = false;
};

std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
  auto* sink = static_cast<Sink*>(user);
  const std::size_t n = size * count;
  // A limit of zero means unlimited. The sum is checked before appending, so the body never
  // exceeds the cap: with limit 100 and 90 bytes held, a 20-byte chunk trips it.
  if (sink->limit != 0 && sink->body.size() + n > sink->limit) {
    sink->overflow = true;
    return 0;  // makes curl fail the transfer
  }
  sink->body.insert(sink->body.end(), data, data + n);
  return n;
}

void global_init() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

}  // namespace

Result<std::vector<std::uint8_t>> https_get(const HttpsRequest& request) {
  global_init();
  std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), curl_easy_cleanup);
  if (!curl) return error("could not start an HTTP request");
  std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> headers(nullptr, curl_slist_free_all);
  for (const std::string& h : request.headers) {
    curl_slist* grown = curl_slist_append(headers.get(), h.c_str());
    if (!grown) return error("could not start an HTTP request");
    // curl_slist_append returns the head of the grown list, which still contains the old nodes, so
    // the old pointer is released rather than freed before the new head is taken over.
    headers.release();
    headers.reset(grown);
  }

  Sink sink;
  sink.limit = request.max_body_bytes;
  char message[CURL_ERROR_SIZE] = {};
  CURL* c = curl.get();
  curl_easy_setopt(c, CURLOPT_URL, request.url.c_str());
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "https");
  curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "https");
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(c, CURLOPT_MAXREDIRS, 5L);
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
  if (!request.ca_file.empty()) curl_easy_setopt(c, CURLOPT_CAINFO, request.ca_file.c_str());
  if (!request.user_agent.empty()) curl_easy_setopt(c, CURLOPT_USERAGENT, request.user_agent.c_str());
  curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, static_cast<long>(request.connect_timeout.count()));
  curl_easy_setopt(c, CURLOPT_TIMEOUT, static_cast<long>(request.total_timeout.count()));
  curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1024L);
  curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, static_cast<long>(request.stall_timeout.count()));
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, message);
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, on_body);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &sink);

  const CURLcode rc = curl_easy_perform(c);
  // Checked before rc: refusing a chunk also makes the transfer fail, and this gives the clearer
  // message.
  if (sink.overflow)
    return error(request.url + " sent more than " + std::to_string(request.max_body_bytes) + " bytes");
  if (rc != CURLE_OK)
    return error("could not fetch " + request.url + ": " + (message[0] ? message : curl_easy_strerror(rc)));
  long status = 0;
  curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
  if (status < 200 || status > 299)
    return error(request.url + " answered with status " + std::to_string(status));
  return std::move(sink.body);
}

}  // namespace tessary::updater
