/*
 * Drives libcurl's multi interface one request at a time, on the caller's thread. get() configures
 * an easy handle and adds it to its own multi handle. It then pumps until the body starts or the
 * transfer ends, and returns an HttpResponse that owns the HttpTransfer. read_some() pumps again
 * until a body piece is waiting. The callbacks share the HttpTransfer as their user pointer:
 * on_header collects the headers of the latest response, and on_body holds back a second piece by
 * pausing the transfer. The transfer lives on the heap behind a unique_ptr, so that pointer stays
 * valid when the response is moved.
 */
#include "net/http_client.h"

#include <curl/curl.h>

#include <mutex>
#include <utility>

namespace tessary {

// One request: its own easy and multi handles, driven by whoever reads it.
// At most one body piece waits here; libcurl holds the transfer paused
// until that piece is taken.
struct HttpTransfer {
  CURLM* multi = nullptr;
  CURL* easy = nullptr;
  curl_slist* request_headers = nullptr;
  // libcurl writes its detailed error message here; failure() prefers this text over the generic
  // one.
  char error_text[CURL_ERROR_SIZE] = {};

  HttpHeaders headers;
  // Set by the first body callback; header lines that arrive after it are trailers.
  bool head_done = false;
  std::optional<std::string> pending;
  // True while libcurl holds back a refused piece; it delivers that piece again once the transfer
  // is resumed.
  bool paused = false;
  bool finished = false;
  CURLcode result = CURLE_OK;
  long status = 0;
  std::string final_url;

  HttpTransfer() = default;
  HttpTransfer(const HttpTransfer&) = delete;
  HttpTransfer& operator=(const HttpTransfer&) = delete;
  // The easy handle is removed from the multi handle before either is cleaned up. The header list
  // is freed last, because the easy handle refers to it.
  ~HttpTransfer() {
    if (multi != nullptr && easy != nullptr) curl_multi_remove_handle(multi, easy);
    if (easy != nullptr) curl_easy_cleanup(easy);
    if (multi != nullptr) curl_multi_cleanup(multi);
    curl_slist_free_all(request_headers);
  }

  std::string failure() const {
    std::string text = "HTTP request failed: ";
    text += error_text[0] != '\0' ? error_text : curl_easy_strerror(result);
    return text;
  }

  // Runs the transfer until `ready` holds or it ends.
  template <typename Ready>
  Status pump(Ready ready) {
    // Each round performs pending work, then drains the finished-transfer messages to record the
    // final result.
    while (!ready() && !finished) {
      int running = 0;
      CURLMcode mc = curl_multi_perform(multi, &running);
      if (mc != CURLM_OK) return error(std::string("HTTP request failed: ") + curl_multi_strerror(mc));
      int queued = 0;
      while (CURLMsg* msg = curl_multi_info_read(multi, &queued)) {
        if (msg->msg == CURLMSG_DONE) {
          finished = true;
          result = msg->data.result;
        }
      }
      // Checking again here avoids sleeping in poll when data arrived during perform.
      if (ready() || finished) break;
      // Waits up to one second for socket activity. The overall deadline is CURLOPT_TIMEOUT_MS,
      // which ends the transfer with an error result.
      mc = curl_multi_poll(multi, nullptr, 0, 1000, nullptr);
      if (mc != CURLM_OK) return error(std::string("HTTP request failed: ") + curl_multi_strerror(mc));
    }
    return {};
  }
};

namespace {

void init_curl_once() {
  static std::once_flag once;
  // call_once makes curl_global_init run once, even when several threads create clients at the
  // same time.
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Header lines arrive with their CRLF, so the trailing side also strips CR and LF.
std::string_view trim_blanks(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n')) {
    s.remove_suffix(1);
  }
  return s;
}

// Called for every header line of every response on the way, redirects and
// interim responses included: a status line starts a fresh set.
size_t on_header(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<HttpTransfer*>(user);
  const size_t n = size * count;
  if (t->head_done) return n;  // trailers
  std::string_view line(data, n);
  // A status line starts each response on the way, such as a redirect or a 100 Continue, so only
  // the final response's headers remain. The blank line that ends a head has no colon and is
  // dropped below.
  if (line.starts_with("HTTP/")) {
    t->headers.clear();
    return n;
  }
  if (!line.empty() && (line.front() == ' ' || line.front() == '\t')) {
    // An obsolete folded continuation of the previous header.
    t->headers.extend_last(trim_blanks(line));
    return n;
  }
  const auto colon = line.find(':');
  if (colon == std::string_view::npos) return n;
  t->headers.add(std::string(trim_blanks(line.substr(0, colon))),
                 std::string(trim_blanks(line.substr(colon + 1))));
  return n;
}

size_t on_body(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<HttpTransfer*>(user);
  const size_t n = size * count;
  t->head_done = true;
  // A zero-length call returns 0, which equals its size, so it is not an error.
  if (n == 0) return 0;
  // Only one piece may wait. A second one is refused with a pause, and libcurl delivers it again
  // after read_some resumes the transfer.
  if (t->pending) {
    t->paused = true;
    return CURL_WRITEFUNC_PAUSE;
  }
  // The data is copied, because the buffer belongs to libcurl.
  t->pending.emplace(data, n);
  return n;
}

}  // namespace

HttpResponse::HttpResponse(std::unique_ptr<HttpTransfer> transfer) : transfer_(std::move(transfer)) {}
HttpResponse::HttpResponse(HttpResponse&&) noexcept = default;
HttpResponse& HttpResponse::operator=(HttpResponse&&) noexcept = default;
HttpResponse::~HttpResponse() = default;

// These accessors require a response that has not been moved from, since a moved-from response
// holds no transfer.
long HttpResponse::status() const { return transfer_->status; }
const std::string& HttpResponse::final_url() const { return transfer_->final_url; }
const HttpHeaders& HttpResponse::headers() const { return transfer_->headers; }

// Returns a waiting piece when there is one; otherwise it pumps until a piece arrives or the
// transfer ends. A piece that arrived before a failure is still returned, and the error surfaces
// on the next call. After a successful end it returns the empty piece.
Result<std::string> HttpResponse::read_some() {
  HttpTransfer& t = *transfer_;
  if (!t.pending) {
    if (auto s = t.pump([&] { return t.pending.has_value(); }); !s) return error(s.error());
  }
  if (t.pending) {
    std::string piece = std::move(*t.pending);
    // The slot is cleared before resuming, because resuming can call on_body straight away, and a
    // piece still waiting would make it pause again.
    t.pending.reset();
    if (t.paused) {
      t.paused = false;
      // May hand the held-back data straight to on_body.
      curl_easy_pause(t.easy, CURLPAUSE_CONT);
    }
    return piece;
  }
  if (t.result != CURLE_OK) return error(t.failure());
  return std::string();
}

HttpClient::HttpClient(HttpClientOptions options) : options_(std::move(options)) { init_curl_once(); }

Result<std::shared_ptr<HttpClient>> HttpClient::create(HttpClientOptions options) {
  init_curl_once();
  if (curl_version_info(CURLVERSION_NOW) == nullptr) return error("libcurl is not usable");
  return std::make_shared<HttpClient>(std::move(options));
}

Result<HttpResponse> HttpClient::get(std::string_view url,
                                     const std::vector<HttpHeader>& extra_headers) const {
  // Held in a unique_ptr, so every early return frees the handles and headers through the
  // destructor.
  auto t = std::make_unique<HttpTransfer>();
  t->easy = curl_easy_init();
  t->multi = curl_multi_init();
  if (t->easy == nullptr || t->multi == nullptr) return error("HTTP request failed: out of memory");

  for (const auto& h : extra_headers) {
    std::string line = h.name + ": " + h.value;
    // On failure curl_slist_append returns null and leaves the old list intact. Keeping the old
    // pointer lets the destructor free it.
    curl_slist* grown = curl_slist_append(t->request_headers, line.c_str());
    if (grown == nullptr) return error("HTTP request failed: out of memory");
    t->request_headers = grown;
  }

  CURL* e = t->easy;
  const std::string address(url);
  bool ok = true;
  // Records only whether any option failed. One failure fails the whole request.
  auto set = [&ok](CURLcode c) { ok = ok && c == CURLE_OK; };
  set(curl_easy_setopt(e, CURLOPT_URL, address.c_str()));
  set(curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https"));
  set(curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "http,https"));
  set(curl_easy_setopt(e, CURLOPT_HTTPGET, 1L));
  set(curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 1L));
  set(curl_easy_setopt(e, CURLOPT_MAXREDIRS, options_.max_redirects));
  set(curl_easy_setopt(e, CURLOPT_USERAGENT, options_.user_agent.c_str()));
  set(curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, static_cast<long>(options_.timeout.count())));
  set(curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L));
  set(curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L));
  set(curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L));
  if (options_.ca_file) set(curl_easy_setopt(e, CURLOPT_CAINFO, options_.ca_file->c_str()));
  if (t->request_headers != nullptr) set(curl_easy_setopt(e, CURLOPT_HTTPHEADER, t->request_headers));
  set(curl_easy_setopt(e, CURLOPT_ERRORBUFFER, t->error_text));
  set(curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, &on_header));
  set(curl_easy_setopt(e, CURLOPT_HEADERDATA, t.get()));
  set(curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &on_body));
  set(curl_easy_setopt(e, CURLOPT_WRITEDATA, t.get()));
  if (!ok) return error("HTTP request failed: cannot configure the request");
  if (curl_multi_add_handle(t->multi, e) != CURLM_OK) return error("HTTP request failed: cannot start");

  HttpTransfer& tr = *t;
  // Pumps until on_body first runs or the transfer finishes, for example on a response with an
  // empty body.
  if (auto s = tr.pump([&] { return tr.head_done; }); !s) return error(s.error());
  // A transfer that ended successfully with no body still gives a response. Its read_some returns
  // the empty end piece at once.
  if (tr.finished && tr.result != CURLE_OK) return error(tr.failure());
  // Set for the case where no body callback ever ran.
  tr.head_done = true;

  // The status of the last response after any redirects.
  curl_easy_getinfo(e, CURLINFO_RESPONSE_CODE, &tr.status);
  char* effective = nullptr;
  if (curl_easy_getinfo(e, CURLINFO_EFFECTIVE_URL, &effective) == CURLE_OK && effective != nullptr) {
    tr.final_url = effective;
  }
  return HttpResponse(std::move(t));
}

}  // namespace tessary
