// AdvShm: the helper's record of the client's shared-memory area. The
// client creates, sizes and removes the area; the helper maps it, keeps the
// list of free blocks and the queue of frame replies waiting for blocks.
// Block k is bytes k x blockSize up to (k + 1) x blockSize; each index is
// at any time either free or held by the client until it returns it.
#pragma once

#include <cstdint>
#include <vector>

#include "core/base/str.h"
#include "core/base/tab.h"
#include "platform/kernel.h"

class AdvShm {
 public:
  // The most blocks an area may have; with the 8-byte size check below,
  // block addresses are computed in 64 bits.
  static constexpr int32_t kMaxBlocks = 1 << 23;

  // Empty lists, no mapping. Sizes are checked by Open.
  AdvShm(int32_t blockSize, int32_t blockCount);
  ~AdvShm();  // Destroy
  AdvShm(const AdvShm&) = delete;
  AdvShm& operator=(const AdvShm&) = delete;

  // Sets the free list to 0, 1, ..., count - 1.
  void InitFreeList();
  // Maps the existing area `name` (never created here). False for a block
  // size below 1, a count outside 1 .. kMaxBlocks, an object smaller than
  // blockSize x blockCount, or a failed open or mapping.
  bool Open(const char* name);
  // Gives n block indices into `out` (the last n of the free list, in its
  // order). When too few are free and `mayWait`, waits until Release serves
  // this request (requests are served in arrival order). False, with `out`
  // untouched, when it may not wait, when no semaphore could be made, or
  // when the area was closed meanwhile (Abandon): the frame goes inline.
  bool Alloc(int n, Tab<int32_t>* out, bool mayWait);
  // Takes blocks back and serves waiting requests; empties `blocks`. False,
  // taking none, when an index is outside 0 .. count - 1 or already free
  // (the client never sends one: the session ends).
  bool Release(Tab<int32_t>* blocks);
  // Whether the object still backs every block of the list. The client owns
  // it and may shrink it after the attach; a row written past its end would
  // fault the helper.
  bool Backs(const Tab<int32_t>& blocks) const;
  // The session ends: every waiting request is woken without blocks, and no
  // later Alloc waits.
  void Abandon();
  // Unmaps and closes; asserts that no request waits.
  void Destroy();

  int32_t BlockSize() const { return blockSize; }
  int32_t BlockCount() const { return blockCount; }
  int FreeCount();
  int WaitingCount();
  // The first byte of block k (0 <= k < BlockCount).
  uint8_t* Block(int32_t k) const { return base + static_cast<int64_t>(k) * blockSize; }

 private:
  struct Request {
    int count;
    HANDLE sema;
    Tab<int32_t>* out;
    bool served;
  };
  void ServeWaiting();

  Str name;  // empty: the helper never removes the client's area
  int32_t blockSize;
  int32_t blockCount;
  uint8_t* base = nullptr;
  int64_t size;
  int fd = -1;
  CRITICAL_SECTION lock;
  Tab<Request*> reqlist;
  Tab<int32_t> freeBlocks;
  Tab<HANDLE> semPool;
  std::vector<uint8_t> isFree;  // per block, beside freeBlocks
  bool abandoned = false;
  bool destroyed = false;
};
