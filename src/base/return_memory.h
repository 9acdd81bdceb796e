#pragma once

namespace tessary {

// glibc keeps what a thread frees in that thread's arena and hands pages
// back to the system only from an arena's top, so the many small blocks of
// a large piece of work (text recognition of an 8K screenshot) left 200 MiB
// resident for good. This gives every free page of every arena back; it
// walks the heap, so it follows large work rather than every small job.
// Any thread; nothing where the allocator is not glibc's.
void return_free_memory();

}  // namespace tessary
