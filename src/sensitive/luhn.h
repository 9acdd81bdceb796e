#pragma once

#include <string_view>

namespace tessary {

// The payment-card check digit test over a run of ASCII digits.
bool luhn_valid(std::string_view digits);

}  // namespace tessary
