#include "platform/kernel.h"

#include <malloc.h>
#include <pthread.h>
#include <semaphore.h>
#include <sys/resource.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <ctime>

#include "core/base/threadstart.h"
#include "platform/kernel_pvt.h"

#if defined(__SANITIZE_THREAD__)
#include <sanitizer/tsan_interface.h>
#endif

namespace {

// Null and -1 are invalid everywhere; -2 is Win32's pseudo handle of the
// current thread, never a record of ours, so it is never dereferenced either.
bool IsHandleRecord(HANDLE h) {
  intptr_t v = reinterpret_cast<intptr_t>(h);
  return v != 0 && v != -1 && v != -2;
}

// Adds a time-out in milliseconds to now on the monotonic clock, so a change
// of the wall clock neither shortens nor stretches a wait.
timespec DeadlineAfter(DWORD timeoutMs) {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  t.tv_sec += timeoutMs / 1000;
  t.tv_nsec += static_cast<long>(timeoutMs % 1000) * 1000000L;
  if (t.tv_nsec >= 1000000000L) {
    t.tv_sec += 1;
    t.tv_nsec -= 1000000000L;
  }
  return t;
}

// Waits on `sem` until `deadline` (retrying on a signal); 0 once taken.
// The thread sanitizer sees sem_post as a release but does not know
// sem_clockwait, so the acquire of a successful wait is declared to it:
// without it every object a signaller touched before posting looks raced
// by the waiter that then frees it.
int ClockWait(sem_t* sem, const timespec& deadline) {
  int rc;
  while ((rc = sem_clockwait(sem, CLOCK_MONOTONIC, &deadline)) != 0 && errno == EINTR) {
  }
#if defined(__SANITIZE_THREAD__)
  if (rc == 0) __tsan_acquire(sem);
#endif
  return rc;
}

std::atomic<bool (*)()> gIsMainThread{nullptr};
std::atomic<int (*)()> gServeSends{nullptr};

bool OnServingMainThread() {
  auto isMain = gIsMainThread.load();
  return isMain && gServeSends.load() && isMain();
}

}  // namespace

void InstallMainThreadWaitHook(const MainThreadWaitHook& hook) {
  gServeSends = hook.serveSends;
  gIsMainThread = hook.isMainThread;
}

HANDLE MakeHandle(MacObject* object) {
  object->refCount = 1;
  return new MacHandle{object, nullptr};
}

MacObject* HandleObject(HANDLE h) {
  if (!IsHandleRecord(h)) return nullptr;
  return static_cast<MacHandle*>(h)->object;
}

void ReleaseHandle(HANDLE h) {
  MacHandle* rec = static_cast<MacHandle*>(h);
  MacObject* obj = rec->object;
  // Handles may be closed on another thread than the one that made them.
  if (obj && std::atomic_ref<int>(obj->refCount).fetch_sub(1) == 1) delete obj;
  delete rec;
}

BOOL CloseHandle(HANDLE h) {
  if (!IsHandleRecord(h)) return FALSE;
  MacObject* obj = static_cast<MacHandle*>(h)->object;
  int result = obj ? obj->Close() : 0;
  ReleaseHandle(h);
  return static_cast<BYTE>(result);
}

MacSemaphoreObject::MacSemaphoreObject(unsigned initialCount) {
  sem_init(&sem, 0, initialCount);
}

MacSemaphoreObject::~MacSemaphoreObject() { sem_destroy(&sem); }

void MacSemaphoreObject::Signal() { sem_post(&sem); }

int MacSemaphoreObject::Count() {
  int value = 0;
  sem_getvalue(&sem, &value);
  return value < 0 ? 0 : value;
}

// The main thread never blocks outright: a worker may be waiting for it to
// deliver a send (an assertion report, a status line), so it waits in short
// slices and serves the send queue between them.
DWORD MacSemaphoreObject::WaitServingSends(DWORD timeoutMs) {
  constexpr DWORD kSliceMs = 2;
  DWORD waited = 0;
  for (;;) {
    gServeSends.load()();
    DWORD slice = timeoutMs == INFINITE ? kSliceMs
                  : timeoutMs - waited < kSliceMs ? timeoutMs - waited : kSliceMs;
    const int rc = ClockWait(&sem, DeadlineAfter(slice));
    if (rc == 0) return WAIT_OBJECT_0;
    if (errno != ETIMEDOUT) return WAIT_FAILED;
    waited += slice;
    if (timeoutMs != INFINITE && waited >= timeoutMs) return WAIT_TIMEOUT;
  }
}

DWORD MacSemaphoreObject::Wait(DWORD timeoutMs) {
  int rc;
  if (timeoutMs != 0 && OnServingMainThread()) return WaitServingSends(timeoutMs);
  if (timeoutMs == INFINITE) {
    while ((rc = sem_wait(&sem)) != 0 && errno == EINTR) {
    }
  } else if (timeoutMs == 0) {
    while ((rc = sem_trywait(&sem)) != 0 && errno == EINTR) {
    }
    if (rc != 0 && errno == EAGAIN) return WAIT_TIMEOUT;
  } else {
    rc = ClockWait(&sem, DeadlineAfter(timeoutMs));
  }
  if (rc == 0) return WAIT_OBJECT_0;
  return errno == ETIMEDOUT ? WAIT_TIMEOUT : WAIT_FAILED;
}

void InitializeCriticalSection(CRITICAL_SECTION* cs) {
  if (!cs) return;
  cs->mutex = new pthread_mutex_t;
  InitRecursiveMutex(cs->mutex);
}

void DeleteCriticalSection(CRITICAL_SECTION* cs) {
  if (!cs || !cs->mutex) return;
  pthread_mutex_destroy(cs->mutex);
  delete cs->mutex;
  cs->mutex = nullptr;
}

void EnterCriticalSection(CRITICAL_SECTION* cs) {
  if (cs && cs->mutex) pthread_mutex_lock(cs->mutex);
}

void LeaveCriticalSection(CRITICAL_SECTION* cs) {
  if (cs && cs->mutex) pthread_mutex_unlock(cs->mutex);
}

void* AlignedAlloc(size_t size, size_t alignment) {
  if (alignment < 8 || (alignment & (alignment - 1)) != 0) return nullptr;
  if (size > SIZE_MAX - alignment) return nullptr;
  void* start = std::malloc(size + alignment);
  if (!start) return nullptr;
  // At least 8 bytes above the start, so the start fits below the block.
  const uintptr_t block = (reinterpret_cast<uintptr_t>(start) + alignment) & ~(alignment - 1);
  reinterpret_cast<void**>(block)[-1] = start;
  return reinterpret_cast<void*>(block);
}

void AlignedFree(void* block) {
  if (block) std::free(static_cast<void**>(block)[-1]);
}

HANDLE CreateEvent(void*, BOOL, BOOL initiallySignalled, const char*) {
  MacEvent* event = new MacEvent();
  if (initiallySignalled) event->Signal();
  return MakeHandle(event);
}

BOOL SetEvent(HANDLE event) {
  MacObject* obj = HandleObject(event);
  if (!obj || obj->GetKind() != kKindEvent) return FALSE;
  static_cast<MacEvent*>(obj)->Signal();
  return TRUE;
}

HANDLE CreateSemaphore(void*, LONG initialCount, LONG, const char*) {
  if (initialCount < 0) return nullptr;
  return MakeHandle(new MacSema(static_cast<unsigned>(initialCount)));
}

BOOL ReleaseSemaphore(HANDLE sema, LONG count, LONG* previousCount) {
  MacObject* obj = HandleObject(sema);
  if (!obj || obj->GetKind() != kKindSema || count <= 0) return FALSE;
  MacSema* s = static_cast<MacSema*>(obj);
  if (previousCount) *previousCount = s->Count();
  for (LONG i = 0; i < count; i++) s->Signal();
  return TRUE;
}

DWORD WaitForSingleObject(HANDLE h, DWORD timeoutMs) {
  MacObject* obj = HandleObject(h);
  if (!obj) return WAIT_OBJECT_0;
  return obj->Wait(timeoutMs);
}

uintptr_t _beginthread(ThreadStart start, unsigned stackSize, void* arg, const char* what) {
  // The routine will never run: say so, as Win32 does, rather than 0.
  return StartThread(what, [start, arg] { start(arg); }, nullptr, stackSize) ? 0 : static_cast<uintptr_t>(-1);
}

int MallocArenasUnder(uint64_t limitBytes, int cores) {
  const uint64_t glibcArenas = 8 * static_cast<uint64_t>(std::max(cores, 1));
  if (limitBytes <= kAddressSpaceBesideArenas) return 1;
  const uint64_t arenas = (limitBytes - kAddressSpaceBesideArenas) / 2 / kMallocArenaBytes;
  if (arenas >= glibcArenas) return 0;
  return static_cast<int>(std::max<uint64_t>(arenas, 1));
}

void KeepAddressSpaceNearUse() {
  // Under no limit glibc's defaults stay: each thread keeps an arena of its
  // own (eight shared slowed the threaded tracking pass by a quarter).
  rlimit limit;
  if (getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return;
  const int arenas =
      MallocArenasUnder(limit.rlim_cur, static_cast<int>(sysconf(_SC_NPROCESSORS_ONLN)));
  if (arenas > 0) mallopt(M_ARENA_MAX, arenas);
  pthread_attr_t attr;
  if (pthread_getattr_default_np(&attr) != 0) return;
  size_t size = 0;
  if (pthread_attr_getstacksize(&attr, &size) == 0 && (size == 0 || size > kDefaultThreadStackBytes) &&
      pthread_attr_setstacksize(&attr, kDefaultThreadStackBytes) == 0)
    pthread_setattr_default_np(&attr);
  pthread_attr_destroy(&attr);
}

pthread_t GetCurrentThreadId() { return pthread_self(); }

int IsSameThread(const pthread_t* a, const pthread_t* b) { return pthread_equal(*a, *b) != 0; }

int IsOtherThread(const pthread_t* a, const pthread_t* b) { return !IsSameThread(a, b); }

void GetSystemTime(SYSTEMTIME* out) {
  timespec now;
  clock_gettime(CLOCK_REALTIME, &now);
  time_t seconds = now.tv_sec;
  tm utc;
  gmtime_r(&seconds, &utc);
  out->wYear = static_cast<WORD>(utc.tm_year + 1900);
  out->wMonth = static_cast<WORD>(utc.tm_mon + 1);
  out->wDayOfWeek = static_cast<WORD>(utc.tm_wday);
  out->wDay = static_cast<WORD>(utc.tm_mday);
  out->wHour = static_cast<WORD>(utc.tm_hour);
  out->wMinute = static_cast<WORD>(utc.tm_min);
  out->wSecond = static_cast<WORD>(utc.tm_sec);
  out->wMilliseconds = static_cast<WORD>(now.tv_nsec / 1000000);
}
