/*
 * malloc_trim(0) hands free pages back; nothing is done without glibc.
 */
#include "base/return_memory.h"

#include <cstdlib>  // for __GLIBC__

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace tessary {

void return_free_memory() {
#if defined(__GLIBC__)
  malloc_trim(0);
#endif
}

}  // namespace tessary
