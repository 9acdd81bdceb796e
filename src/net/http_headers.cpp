/*
 * find searches in the order received and ignores case, so the first of several same-named headers
 * wins; all of them remain in items().
 */
#include "net/http_headers.h"

#include "base/text.h"

namespace tessary {

std::optional<std::string_view> HttpHeaders::find(std::string_view name) const {
  for (const auto& h : items_) {
    if (ascii_iequals(h.name, name)) return std::string_view(h.value);
  }
  return std::nullopt;
}

}  // namespace tessary
