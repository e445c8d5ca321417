// The shared quadtree: see the header.
#include "duzeruzur/vquad.h"

#include <algorithm>

#include "core/base/alloc.h"

namespace {

constexpr int kPoolBlock = 1000;

template <class T>
T* NewBlock(Tab<T*>* blocks) {
  void* p = RetryMalloc(sizeof(T) * kPoolBlock);
  QM_ASSERT(p != nullptr);
  blocks->Add(static_cast<T*>(p));
  return static_cast<T*>(p);
}

}  // namespace

QuadNode* QuadPool::NewNode(const double box[4], int depth) {
  if (nodeSlotsLeft == 0) {
    NewBlock(&nodeBlocks);
    nodeSlotsLeft = kPoolBlock;
  }
  QuadNode* n = &nodeBlocks[nodeBlocks.Count() - 1][--nodeSlotsLeft];
  *n = QuadNode{};
  for (int i = 0; i < 4; ++i) n->box[i] = box[i];
  n->depth = depth;
  ++nodeCount;
  return n;
}

QuadBucket* QuadPool::NewBucket() {
  QuadBucket* b = released;
  if (b) {
    released = b->next;
  } else {
    if (bucketSlotsLeft == 0) {
      NewBlock(&bucketBlocks);
      bucketSlotsLeft = kPoolBlock;
    }
    b = &bucketBlocks[bucketBlocks.Count() - 1][--bucketSlotsLeft];
    ++bucketCount;
  }
  for (int s = 0; s < kQuadBucketSize; ++s) b->entry[s] = -1;
  b->next = nullptr;
  return b;
}

void QuadPool::ReleaseBucket(QuadBucket* bucket) {
  bucket->next = released;
  released = bucket;
}

void QuadPool::Free() {
  for (QuadNode* b : nodeBlocks) std::free(b);
  for (QuadBucket* b : bucketBlocks) std::free(b);
  nodeBlocks.Clear();
  bucketBlocks.Clear();
  nodeSlotsLeft = bucketSlotsLeft = 0;
  nodeCount = bucketCount = 0;
  released = nullptr;
}

void QuadKeepAtNode(QuadPool* pool, QuadNode* node, int entry) {
  if (QuadBucket* b = node->head) {
    for (int s = 0; s < kQuadBucketSize; ++s) {
      if (b->entry[s] < 0) {
        b->entry[s] = entry;
        return;
      }
    }
  }
  QuadBucket* b = pool->NewBucket();
  b->entry[0] = entry;
  b->next = node->head;
  node->head = b;
}

int QuadMaxDepth(const QuadNode* node) {
  if (!node) return -1;
  int d = node->depth;
  for (const QuadNode* c : node->child) d = std::max(d, QuadMaxDepth(c));
  return d;
}
