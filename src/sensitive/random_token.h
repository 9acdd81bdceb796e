#pragma once
// A single word of 16 to 200 characters that mixes character classes and
// has high entropy reads as a generated password or key.

#include <string_view>

namespace tessary {

// Bits per character over the Unicode scalar values of valid UTF-8.
double shannon_entropy(std::string_view text);
bool looks_like_random_token(std::string_view text);

}  // namespace tessary
