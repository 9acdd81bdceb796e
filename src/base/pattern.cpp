/*
 * Each call allocates an RE2 that is never freed, so the reference stays valid. A bad pattern
 * stops the process.
 */
#include "base/pattern.h"

#include <re2/re2.h>

#include "base/fatal.h"

namespace tessary {

const re2::RE2& compile_pattern(const std::string& pattern) {
  re2::RE2::Options options;
  options.set_log_errors(false);
  auto* re = new re2::RE2(pattern, options);
  if (!re->ok()) fatal_stop("pattern does not compile: " + re->error());
  return *re;
}

}  // namespace tessary
