#pragma once
// A small HTTPS GET for the updater: TLS peer and host-name checks always on,
// https only (redirects included), the whole body in memory.

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "base/result.h"

namespace tessary::updater {

struct HttpsRequest {
  std::string url;
  std::vector<std::string> headers;  // "Name: value"
  std::string user_agent;
  std::string ca_file;               // empty: the system's trust store
  std::chrono::seconds connect_timeout{30};
  // Zero: no limit on the whole transfer; a stall still ends it (below).
  std::chrono::seconds total_timeout{0};
  // A transfer slower than 1 KiB/s for this long is abandoned.
  std::chrono::seconds stall_timeout{60};
  std::size_t max_body_bytes = 0;    // zero: unlimited
};

// Any answer with a status from 200 to 299 gives the body; every other status
// and every transport failure is an error naming the address.
Result<std::vector<std::uint8_t>> https_get(const HttpsRequest& request);

}  // namespace tessary::updater
