#include <malloc.h>

#include "app/entry/run_application.h"

int main() {
  // Every history event is megabytes of text made and freed. Blocks from
  // 1 MiB up get mappings of their own, which go back to the system when
  // freed; left to itself, glibc raises that bar as such blocks are freed
  // and then keeps them in its heap, in pieces, for the life of the process.
  mallopt(M_MMAP_THRESHOLD, 1 << 20);
  return tessary::run_application();
}
