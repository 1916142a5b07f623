// Counts every heap allocation of the benchmark's process, so that a benchmark can report how
// many allocations one call makes. Linked into each benchmark that reports them.
#pragma once

#include <cstdint>

// The number of `operator new` calls so far.
int64_t allocationCount();
