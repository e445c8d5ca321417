// The shared quadtree: see the header.
#include "duzeruzur/vquad.h"

#include <algorithm>
#include <limits>

#include "core/base/alloc.h"

namespace {

constexpr int kPoolBlock = 1000;

// The block is raw memory: NewNode and NewBucket set each slot's fields as they hand it out, and
// QuadPool::Free returns the block with std::free.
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
  // A new block hands out slot 999 first and slot 0 last; at zero slots left the next call adds a
  // block.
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

// Overwrites the bucket's next, so it must already be unlinked from its node; QuadInsert reads the
// six entries before releasing it.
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
  // The released list points into the blocks just freed, so it must not outlive them.
  released = nullptr;
}

// Looking at the head alone is enough: a new head is added only when the old one is full, so the
// buckets behind it have no free slot.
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

int QuadPathWalk(QuadPath* path, const QuadFlat& tree, double x, double y) {
  // With length 5 and a query inside region[3] but outside region[4], keep becomes 3: nodes 0 to 2
  // stay and the walk resumes at node[3].
  int keep = path->length;
  // Regions nest, so the deepest one holding the query ends the shared part.
  while (keep > 0 && !QuadRegionHolds(path->region[keep], x, y)) --keep;
  if (keep == path->length && keep > 0) return keep;
  const QuadFlatNode* nodes = tree.node.Items();
  int32_t at = keep > 0 ? path->node[keep] : 0;
  if (keep == 0) {
    constexpr double kInf = std::numeric_limits<double>::infinity();
    double* r = path->region[0];
    r[0] = r[1] = -kInf, r[2] = r[3] = kInf;
  }
  for (int i = keep;; ++i) {
    QM_ASSERT(i <= kQuadMaxDepth);
    path->node[i] = at;
    const QuadFlatNode& node = nodes[at];
    const int k = (x >= node.mx) + 2 * (y >= node.my);
    // Worked out before the child test because the region of a missing child is also needed, as
    // region[length], to recognise queries that end here.
    QuadChildRegion(path->region[i], node.mx, node.my, k, path->region[i + 1]);
    if (!(node.present >> k & 1)) {
      path->length = i + 1;
      return keep;
    }
    at = node.child + k;
  }
}

namespace {

void FlattenInto(const QuadNode* n, int32_t at, QuadFlat* out) {
  QuadFlatNode& f = out->node[at];
  f.mx = 0.5 * (n->box[0] + n->box[2]);
  f.my = 0.5 * (n->box[1] + n->box[3]);
  f.first = out->entry.Count();
  for (const QuadBucket* b = n->head; b; b = b->next)
    for (int s = 0; s < kQuadBucketSize && b->entry[s] >= 0; ++s) out->entry.Add(b->entry[s]);
  f.count = out->entry.Count() - f.first;
  f.present = 0;
  for (int k = 0; k < 4; ++k)
    if (n->child[k]) f.present |= 1 << k;
  f.child = 0;
  if (!f.present) return;
  // The slots of all four children first, so siblings share cache lines.
  const int32_t base = out->node.Count();
  // Set before SetCount, which may move the table and leave f dangling. A root with only child 2
  // gets child = 1 and present = 4, and that child goes to slot 3.
  f.child = base;
  out->node.SetCount(base + 4);
  for (int k = 0; k < 4; ++k) {
    QuadFlatNode& slot = out->node[base + k];
    slot = QuadFlatNode{};
    if (n->child[k]) FlattenInto(n->child[k], base + k, out);
  }
}

}  // namespace

void QuadFlatten(const QuadNode* root, QuadFlat* out) {
  out->node.Clear();
  out->entry.Clear();
  if (!root) return;
  // FlattenInto fills a slot that already exists, so the root's is made first.
  out->node.SetCount(1);
  FlattenInto(root, 0, out);
}

int QuadMaxDepth(const QuadNode* node) {
  // The -1 for a missing child is below every real depth, so it never wins the maximum; a lone
  // root gives 0.
  if (!node) return -1;
  int d = node->depth;
  for (const QuadNode* c : node->child) d = std::max(d, QuadMaxDepth(c));
  return d;
}
