// Storage helpers shared by the numeric kit's sources.
#pragma once

#include <cstddef>

// malloc of count doubles that retries through OutOfMemory while it frees
// something; blocks are released with std::free. Never returns null for a
// non-zero count: an allocation that cannot be satisfied asserts (the
// out-of-memory path ends the process before that in practice).
double* AllocDoubles(ptrdiff_t count);
// realloc with the same retry; count 0 frees the block and returns null.
double* ReallocDoubles(double* block, ptrdiff_t count);
