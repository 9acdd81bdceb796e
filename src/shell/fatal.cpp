/*
 * Hands the shell's fatal stop to the base library's process stop.
 */
#include "shell/fatal.h"

#include "base/fatal.h"

namespace tessary::shell {

void fatal_stop(std::string_view message) { stop_process(message); }

}  // namespace tessary::shell
