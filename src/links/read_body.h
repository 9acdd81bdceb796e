#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "net/http_client.h"

namespace tessary {

inline constexpr std::size_t kPageBodyLimit = 1'048'576;
inline constexpr std::size_t kImageBodyLimit = 4'194'304;

// The whole body, or nothing when it is longer than `limit` bytes or reading
// fails. A body of exactly `limit` bytes is accepted. Holds at most the
// limit plus one piece.
std::optional<std::string> read_body_capped(HttpResponse& response, std::size_t limit);

}  // namespace tessary
