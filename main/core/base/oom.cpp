// The out-of-memory policy shared by operator new and the malloc sites.
#include "core/base/alloc.h"

#include <pthread.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "core/base/assert.h"
#include "core/base/crashtrail.h"
#include "core/base/globals.h"

namespace {
// Created at first use with plain calloc: the lock must exist before any
// static constructor can allocate, whatever the initialisation order.
pthread_mutex_t* OomLock() {
  static pthread_mutex_t* lock = [] {
    auto* m = static_cast<pthread_mutex_t*>(std::calloc(1, sizeof(pthread_mutex_t)));
    if (!m) std::abort();  // nothing can be reported before the lock exists
    pthread_mutexattr_t attr;
    pthread_mutexattr_init(&attr);
    pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
    pthread_mutex_init(m, &attr);
    pthread_mutexattr_destroy(&attr);
    return m;
  }();
  return lock;
}

std::atomic<FreeMemoryHook> gFrameCacheHook{nullptr};
std::atomic<FreeMemoryHook> gUndoDropHook{nullptr};

const char kOomText[] =
    "See 'Troubleshooting' in the manual: Your system drive may have too little free "
    "space. Reducing the Max RAM Cache GB setting in the Image Input section of the "
    "preferences may help. Quillmere must exit; you can save your file next. ";
}  // namespace

// Without the program's replaced operators (alloc.cpp defines the one the
// program uses), the block must come from the operator delete will free with.
__attribute__((weak)) void* AllocateOnce(size_t size) { return ::operator new(size, std::nothrow); }

void SetFrameCacheFreeHook(FreeMemoryHook hook) { gFrameCacheHook = hook; }
void SetUndoDropHook(FreeMemoryHook hook) { gUndoDropHook = hook; }

int OutOfMemory() {
  pthread_mutex_t* lock = OomLock();
  pthread_mutex_lock(lock);
  int result = 0;
  FreeMemoryHook cache = gFrameCacheHook.load();
  FreeMemoryHook undo = gUndoDropHook.load();
  if (cache && cache()) {
    result = 1;
  } else if (TheSceneInterface && undo && undo()) {
    result = 1;
  } else {
    AssertAlert(kOomText, "Catastrophe: You are out of memory!");
    AssertFailAt("ran_out_of_memory", __FILE__, __LINE__);
  }
  pthread_mutex_unlock(lock);
  AddBreadcrumb("out of RAM, culled", 0);
  return result;
}

void* RetryMalloc(size_t size) {
  for (;;) {
    void* p = std::malloc(size ? size : 1);
    if (p) return p;
    if (!OutOfMemory()) return nullptr;
  }
}

void* RetryRealloc(void* old, size_t size) {
  for (;;) {
    void* p = std::realloc(old, size ? size : 1);
    if (p) return p;
    if (!OutOfMemory()) return nullptr;
  }
}

