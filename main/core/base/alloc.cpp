// The replaced global allocator. Every form of operator new and delete is
// here, so no allocation of the program can bypass the retry policy. It is
// linked into every program as an object file, so the C++ library's own
// operators can never be picked instead.
#include "core/base/alloc.h"

#include <cstdlib>
#include <new>

#include "core/base/assert.h"

namespace {
inline void* Allocate(size_t size) {
  if (!(size < kMaxAllocation))
    AssertFailAt("sz < (size_t)(10*1024)*(size_t)(1024*1024)", __FILE__, __LINE__);
  return RetryMalloc(size);
}

inline void* AllocateAligned(size_t size, std::align_val_t al) {
  if (!(size < kMaxAllocation))
    AssertFailAt("sz < (size_t)(10*1024)*(size_t)(1024*1024)", __FILE__, __LINE__);
  size_t align = static_cast<size_t>(al);
  if (align < sizeof(void*)) align = sizeof(void*);
  for (;;) {
    void* p = nullptr;
    if (posix_memalign(&p, align, size ? size : 1) == 0) return p;
    if (!OutOfMemory()) return nullptr;
  }
}
}  // namespace

void* AllocateOnce(size_t size) { return std::malloc(size ? size : 1); }

// The plain forms never throw: a null result means OutOfMemory gave up, and
// it ends the process before that can happen.
void* operator new(size_t size) { return Allocate(size); }
void* operator new[](size_t size) { return Allocate(size); }
void* operator new(size_t size, const std::nothrow_t&) noexcept { return Allocate(size); }
void* operator new[](size_t size, const std::nothrow_t&) noexcept { return Allocate(size); }
void* operator new(size_t size, std::align_val_t al) { return AllocateAligned(size, al); }
void* operator new[](size_t size, std::align_val_t al) { return AllocateAligned(size, al); }
void* operator new(size_t size, std::align_val_t al, const std::nothrow_t&) noexcept {
  return AllocateAligned(size, al);
}
void* operator new[](size_t size, std::align_val_t al, const std::nothrow_t&) noexcept {
  return AllocateAligned(size, al);
}

void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }
void operator delete[](void* p, size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept {
  std::free(p);
}
