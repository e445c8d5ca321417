// The shared quadtree: see the header.
#include "duzeruzur/vquad.h"

#include <algorithm>

#include "core/alloc.h"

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

int QuadRoute(const double n[4], const double b[4]) {
  const double mx = 0.5 * (n[0] + n[2]), my = 0.5 * (n[1] + n[3]);
  // The share of the node's width (height) that the box covers. A node
  // that has shrunk to nothing gives NaN, and the entry stays.
  const double ox = (std::min(n[2], b[2]) - std::max(n[0], b[0])) / (n[2] - n[0]);
  const double oy = (std::min(n[3], b[3]) - std::max(n[1], b[1])) / (n[3] - n[1]);
  if (b[2] < mx || b[0] > mx) {
    const int lo = b[2] < mx ? 0 : 1;  // the left or right column
    if (b[3] < my) return 1 << lo;
    if (b[1] > my) return 1 << (lo + 2);
    return oy < 0.5 ? (1 << lo) | (1 << (lo + 2)) : 0;
  }
  if (b[3] < my) return ox < 0.5 ? 1 | 2 : 0;
  if (b[1] > my) return ox < 0.5 ? 4 | 8 : 0;
  return 0;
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
