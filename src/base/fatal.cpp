#include "base/fatal.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

namespace tessary {

void fatal_stop(std::string_view message) {
  // Whatever the program had buffered for standard error goes out first.
  std::fflush(stderr);
  std::string line = "tessary: ";
  line += message;
  line.push_back('\n');
  std::string_view rest = line;
  while (!rest.empty()) {
    const ssize_t n = ::write(STDERR_FILENO, rest.data(), rest.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    rest.remove_prefix(static_cast<std::size_t>(n));
  }
  ::_exit(1);
}

}  // namespace tessary
