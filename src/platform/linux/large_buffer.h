#pragma once
// Buffers for what we offer on the clipboard. Images run to tens of MiB and
// are copied while the clipboard is held; on fresh memory that copy is
// dominated by page faults, so large buffers ask for transparent huge pages.

#include <sys/mman.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <vector>

namespace tessary::x11 {

template <typename T>
struct LargeBufferAllocator {
  using value_type = T;
  static constexpr std::size_t kHugeFrom = 2u << 20;

  LargeBufferAllocator() = default;
  template <typename U>
  LargeBufferAllocator(const LargeBufferAllocator<U>&) {}

  T* allocate(std::size_t n) {
    std::size_t bytes = n * sizeof(T);
    if (bytes < kHugeFrom) return std::allocator<T>().allocate(n);
    void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) throw std::bad_alloc();
    madvise(p, bytes, MADV_HUGEPAGE);  // a hint; refused where huge pages are off
    return static_cast<T*>(p);
  }
  void deallocate(T* p, std::size_t n) {
    std::size_t bytes = n * sizeof(T);
    if (bytes < kHugeFrom) return std::allocator<T>().deallocate(p, n);
    munmap(p, bytes);
  }
  template <typename U>
  bool operator==(const LargeBufferAllocator<U>&) const { return true; }
};

using OfferBuffer = std::vector<std::uint8_t, LargeBufferAllocator<std::uint8_t>>;

}  // namespace tessary::x11
