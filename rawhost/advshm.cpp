/*
 * Hands out the numbered blocks of a mapped shared-memory object to threads that write frames, and
 * takes them back later. The free list works as a stack, with a flag per block beside it to catch
 * bad returns; one lock guards both, together with the waiting queue and the pool of semaphores. A
 * thread short of blocks queues a request and sleeps until Release serves it or Abandon wakes it
 * empty-handed. InitFreeList and Open come before the first use, and Destroy only after the last
 * waiter has left.
 */
#include "rawhost/advshm.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "rawhost/rawassert.h"

AdvShm::AdvShm(int32_t blockSize, int32_t blockCount)
    : blockSize(blockSize),
      blockCount(blockCount),
      size(static_cast<int64_t>(blockSize) * blockCount) {
  InitializeCriticalSection(&lock);
}

AdvShm::~AdvShm() { Destroy(); }

void AdvShm::InitFreeList() {
  EnterCriticalSection(&lock);
  freeBlocks.Clear();
  isFree.assign(blockCount > 0 ? static_cast<size_t>(blockCount) : 0, 1);
  for (int32_t k = 0; k < blockCount; ++k) freeBlocks.Add(k);
  LeaveCriticalSection(&lock);
}

bool AdvShm::Open(const char* areaName) {
  // The sizes come from the client, which is another process: a size the
  // object cannot back would fault on the first row written.
  if (blockSize < 1 || blockCount < 1 || blockCount > kMaxBlocks) return false;
  fd = shm_open(areaName, O_RDWR, 0);
  if (fd < 0) return false;
  struct stat st;
  // A larger object is accepted. On this and the next failure the descriptor stays in `fd`, and
  // Destroy closes it.
  if (fstat(fd, &st) != 0 || st.st_size < size) return false;
  void* p = mmap(nullptr, static_cast<size_t>(size), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  if (p == MAP_FAILED) return false;
  base = static_cast<uint8_t*>(p);
  return true;
}

bool AdvShm::Alloc(int n, Tab<int32_t>* out, bool mayWait) {
  if (n <= 0) return true;
  EnterCriticalSection(&lock);
  int have = freeBlocks.Count();
  if (have >= n) {
    out->SetCount(n);
    // Takes from the end of the list: with 0 to 4 free and n = 2, the caller gets 3 and 4.
    for (int i = 0; i < n; ++i) (*out)[i] = freeBlocks[have - n + i];
    for (int i = 0; i < n; ++i) isFree[static_cast<size_t>((*out)[i])] = 0;
    freeBlocks.SetCount(have - n);
    LeaveCriticalSection(&lock);
    return true;
  }
  // A request for more blocks than the area has could never be served and would block the queue
  // for good; after Abandon nobody would wake it.
  if (!mayWait || abandoned || n > blockCount) {
    LeaveCriticalSection(&lock);
    return false;
  }
  HANDLE sema = nullptr;
  if (semPool.Count()) {
    sema = semPool[semPool.Count() - 1];
    semPool.SetCount(semPool.Count() - 1);
  } else {
    sema = CreateSemaphore(nullptr, 0, 1, nullptr);
  }
  if (!sema) {
    LeaveCriticalSection(&lock);
    return false;
  }
  // The queue points at this stack object. It stays valid because this thread sleeps until the
  // request has been taken off the queue.
  Request req = {n, sema, out, false};
  reqlist.Add(&req);
  LeaveCriticalSection(&lock);
  WaitForSingleObject(sema, INFINITE);
  EnterCriticalSection(&lock);
  semPool.Add(sema);
  LeaveCriticalSection(&lock);
  return req.served;
}

// Strictly in arrival order: a later request that would fit waits behind
// the first, so a large frame is never starved by small ones.
void AdvShm::ServeWaiting() {
  // The caller holds the lock. With 3 blocks free and requests for 4 and then 2 waiting, neither
  // is served.
  while (reqlist.Count()) {
    Request* r = reqlist[0];
    int have = freeBlocks.Count();
    if (have < r->count) return;
    r->out->SetCount(r->count);
    for (int i = 0; i < r->count; ++i) {
      int32_t k = freeBlocks[have - r->count + i];
      (*r->out)[i] = k;
      isFree[static_cast<size_t>(k)] = 0;
    }
    freeBlocks.SetCount(have - r->count);
    r->served = true;
    reqlist.RemoveAt(0);
    // Signalled last: once awake, the waiter may return and its request is gone.
    ReleaseSemaphore(r->sema, 1, nullptr);
  }
}

bool AdvShm::Release(Tab<int32_t>* blocks) {
  EnterCriticalSection(&lock);
  // Checked whole before any is taken: a duplicate within the list counts
  // as already free too.
  bool ok = true;
  int i = 0;
  for (; ok && i < blocks->Count(); ++i) {
    int32_t k = (*blocks)[i];
    ok = k >= 0 && k < blockCount && !isFree[static_cast<size_t>(k)];
    if (ok) isFree[static_cast<size_t>(k)] = 1;
  }
  if (!ok) {
    // The loop steps i past the bad entry too, so that entry is at i - 1 and only those before it
    // are undone. For 5, 7, 5 the second 5 fails with i at 3, and entries 0 and 1 are marked held
    // again.
    for (int j = 0; j < i - 1; ++j) isFree[static_cast<size_t>((*blocks)[j])] = 0;
  } else {
    for (int32_t k : *blocks) freeBlocks.Add(k);
    ServeWaiting();
  }
  blocks->Clear();
  LeaveCriticalSection(&lock);
  return ok;
}

bool AdvShm::Backs(const Tab<int32_t>& blocks) const {
  int32_t last = -1;
  // Only the highest index matters: blocks 2 and 5 of 4096 bytes need an object of 24576 bytes.
  for (int32_t k : blocks) last = k > last ? k : last;
  struct stat st;
  return fd >= 0 && fstat(fd, &st) == 0 && st.st_size >= (int64_t{last} + 1) * blockSize;
}

void AdvShm::Abandon() {
  EnterCriticalSection(&lock);
  abandoned = true;
  while (reqlist.Count()) {
    Request* r = reqlist[0];
    reqlist.RemoveAt(0);
    ReleaseSemaphore(r->sema, 1, nullptr);
  }
  LeaveCriticalSection(&lock);
}

int AdvShm::FreeCount() {
  EnterCriticalSection(&lock);
  int n = freeBlocks.Count();
  LeaveCriticalSection(&lock);
  return n;
}

int AdvShm::WaitingCount() {
  EnterCriticalSection(&lock);
  int n = reqlist.Count();
  LeaveCriticalSection(&lock);
  return n;
}

void AdvShm::Destroy() {
  if (destroyed) return;
  destroyed = true;
  if (base) munmap(base, static_cast<size_t>(size));
  base = nullptr;
  if (fd >= 0) close(fd);
  fd = -1;
  if (!name.IsEmpty()) shm_unlink(name.Text());
  RAW_ASSERT(!reqlist.Count(), "Main/advshm");
  for (HANDLE h : semPool) CloseHandle(h);
  semPool.Release();
  freeBlocks.Release();
  reqlist.Release();
  DeleteCriticalSection(&lock);
}
