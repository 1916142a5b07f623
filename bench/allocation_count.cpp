#include "allocation_count.h"

#include <atomic>
#include <cstdlib>
#include <new>

// GCC takes the malloc/free pair behind the replaced operators for a mismatch once they are
// inlined.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

namespace {

std::atomic<int64_t> gAllocations{0};

}  // namespace

int64_t allocationCount() { return gAllocations.load(std::memory_order_relaxed); }

void* operator new(std::size_t n) {
  gAllocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(n == 0 ? 1 : n)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
