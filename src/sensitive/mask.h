#pragma once
// Decides whether a copied text looks like a secret and, if so, gives the
// form to show instead: secret parts replaced by bullets (U+2022).

#include <optional>
#include <string>
#include <string_view>

namespace tessary {

// Absent when the text does not look sensitive. Text is UTF-8.
std::optional<std::string> mask_sensitive(std::string_view text);

}  // namespace tessary
