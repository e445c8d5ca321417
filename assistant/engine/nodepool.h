// NodePool: fixed-size nodes handed out from blocks and taken back onto a
// free list chained through their first word. Blocks are never returned,
// and stay reachable from their list, so a node costs two pointer moves
// and nodes sit side by side without allocator headers. No lock: like the
// rest of the engine, its nodes are made and freed on one thread at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include <sys/mman.h>

#include "core/base/assert.h"

template <size_t NodeSize, size_t NodeAlign, int NodesPerBlock>
class NodePool {
 public:
  void* Take() {
    if (!free_) Refill();
    FreeNode* f = free_;
    free_ = f->next;
    // The next node to hand out lies anywhere the frees left it: it starts
    // loading now, to be written, and its link is there at the next take.
    __builtin_prefetch(free_, 1);
    ++live_;
    return f;
  }
  void Give(void* node) {
    if (!node) return;
    auto* f = static_cast<FreeNode*>(node);
    f->next = free_;
    free_ = f;
    ++given_;
    // At least half the pool's nodes came back since the last chaining,
    // so its cost stays a constant per node freed.
    if (--live_ == 0 && given_ * 2 >= capacity_) Rechain();
  }
  int64_t Live() const { return live_; }

 private:
  struct FreeNode {
    FreeNode* next;
  };
  static_assert(NodeSize >= sizeof(FreeNode));
  struct Block {
    Block* next;
    alignas(NodeAlign) unsigned char nodes[NodesPerBlock][NodeSize];
  };

  void Refill() {
    Block* block = CarveBlock();
    block->next = blocks_;
    blocks_ = block;
    capacity_ += NodesPerBlock;
    Chain(block);
  }

  // Blocks are cut from 2 MB regions the kernel may back with huge pages: a
  // pick over 10^5 objects walks tens of megabytes of nodes in no order,
  // and with 4 KB pages most of its misses also missed the address
  // translation cache. A region's first block starts it, so the block list
  // keeps every region reachable.
  static constexpr size_t kRegion = size_t{2} << 20;
  static_assert(sizeof(Block) <= kRegion);

  Block* CarveBlock() {
    if (regionLeft_ < sizeof(Block)) {
      region_ = static_cast<unsigned char*>(std::aligned_alloc(kRegion, kRegion));
      QM_ASSERT(region_ != nullptr);
#ifdef MADV_HUGEPAGE
      madvise(region_, kRegion, MADV_HUGEPAGE);  // advice only: a refusal costs nothing
#endif
      regionLeft_ = kRegion;
    }
    // A size is a whole number of its alignment, and so is the region: each
    // block starts aligned right after the one before.
    auto* block = reinterpret_cast<Block*>(region_ + (kRegion - regionLeft_));
    regionLeft_ -= sizeof(Block);
    return block;
  }

  // Chained from the end, so a block's nodes are handed out in address order.
  void Chain(Block* block) {
    for (int i = NodesPerBlock - 1; i >= 0; --i) {
      auto* f = reinterpret_cast<FreeNode*>(block->nodes[i]);
      f->next = free_;
      free_ = f;
    }
  }

  // With every node back, the free list is chained again in block and
  // address order: freeing leaves it in the order the last structures were
  // torn down, which would scatter the next ones' neighbours over memory.
  void Rechain() {
    free_ = nullptr;
    given_ = 0;
    for (Block* b = blocks_; b; b = b->next) Chain(b);
  }

  unsigned char* region_ = nullptr;  // the region blocks are cut from
  size_t regionLeft_ = 0;            // its bytes not yet cut
  FreeNode* free_ = nullptr;
  Block* blocks_ = nullptr;
  int64_t live_ = 0;
  int64_t given_ = 0;     // nodes freed since the free list was last chained in order
  int64_t capacity_ = 0;  // nodes in all blocks
};
