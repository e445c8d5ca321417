// The program's one out-of-memory policy. Allocation failure never throws:
// every allocation site retries while OutOfMemory frees something.
#pragma once

#include <cstddef>

// Frees some memory (cached frames first, then the oldest undo step) and
// answers 1 when the allocation should be tried again. When nothing is left
// it tells the user and ends the process through AssertFail.
int OutOfMemory();

// malloc that retries through OutOfMemory; null only when OutOfMemory gives up.
void* RetryMalloc(size_t size);
// realloc likewise; on null the old block is still the caller's.
void* RetryRealloc(void* old, size_t size);

// One try, without OutOfMemory: null when there is no memory, for work that
// refuses instead (a file's claim is no reason to drop the user's undo
// history). The block is freed by operator delete like any other: the
// program's replaced operators make it a plain malloc; a program without
// them (the fuzz targets) gets its own operator new.
void* AllocateOnce(size_t size);

// The size limit of one allocation (below 10 GiB).
constexpr size_t kMaxAllocation = (size_t)(10 * 1024) * (size_t)(1024 * 1024);

// Hooks for what can be freed, set by the subsystems that own it. Each frees
// one step and answers non-zero when it freed something.
typedef int (*FreeMemoryHook)();
void SetFrameCacheFreeHook(FreeMemoryHook hook);
void SetUndoDropHook(FreeMemoryHook hook);
