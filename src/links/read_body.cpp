/*
 * Collects body pieces until the empty end piece and returns the whole body. A read error, or a
 * running total above the limit, returns nothing.
 */
#include "links/read_body.h"

namespace tessary {

std::optional<std::string> read_body_capped(HttpResponse& response, std::size_t limit) {
  std::string body;
  while (true) {
    auto piece = response.read_some();
    if (!piece) return std::nullopt;
    if (piece->empty()) return body;
    body += *piece;
    if (body.size() > limit) return std::nullopt;
  }
}

}  // namespace tessary
