#pragma once
// Resolves an address found in a page against the page's own http(s)
// address, the way browsers do (relative paths with dot segments,
// scheme-relative "//host", absolute paths, queries, fragments).

#include <string>
#include <string_view>

#include "base/result.h"

namespace tessary {

// Fails when the result would not be an http or https address.
Result<std::string> resolve_url(std::string_view base, std::string_view reference);

}  // namespace tessary
