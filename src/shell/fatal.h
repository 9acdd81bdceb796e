#pragma once
// A fatal stop: the message goes to standard error, then the process ends at
// once with exit code 1, without clean-up.

#include <string_view>

namespace tessary::shell {

[[noreturn]] void fatal_stop(std::string_view message);

}  // namespace tessary::shell
