#pragma once
// The end of a process that cannot go on: "tessary: " and the message go to
// standard error, then the process ends at once with exit code 1, without
// clean-up. No abort(): a failure the user can read about is not a crash, and
// leaves no core dump behind.

#include <string_view>

namespace tessary {

[[noreturn]] void fatal_stop(std::string_view message);

}  // namespace tessary
