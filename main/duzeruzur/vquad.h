// The region quadtree that the re-projection code's three spatial indexes
// share (the mesh caches' faces, the segment cache and the edge cache):
// nodes over 2-D boxes, buckets of six entry numbers, the straddle rule that
// decides where an entry goes, and the pools that nodes and buckets come
// from.
//
// Child k of a node covers the upper half in x when bit 0 of k is set and
// the upper half in y when bit 1 is set. A leaf holds one bucket; its
// seventh entry splits it and the entries move down, except at depth
// kQuadMaxDepth, where a leaf chains further buckets instead: entries with
// equal boxes would otherwise split it until the child boxes stop
// shrinking.
#pragma once

#include <algorithm>
#include <cstdint>

#include "core/base/assert.h"
#include "core/base/tab.h"

constexpr int kQuadBucketSize = 6;
constexpr int kQuadMaxDepth = 48;

struct QuadBucket {
  int32_t entry[kQuadBucketSize];  // -1: free; the used ones come first
  QuadBucket* next;
};

struct QuadNode {
  double box[4];  // min x, min y, max x, max y
  QuadNode* child[4];
  int split;
  int depth;  // 0 at the root
  QuadBucket* head;
};

// Nodes and buckets in blocks of 1000, each block one allocation kept until
// Free; slots are taken from a block's end backwards, and released buckets
// are reused first. Not shared between threads while it grows.
class QuadPool {
public:
  QuadPool() = default;
  QuadPool(const QuadPool&) = delete;
  QuadPool& operator=(const QuadPool&) = delete;
  ~QuadPool() { Free(); }

  // A zeroed node (no children, not split, no bucket) over `box`.
  QuadNode* NewNode(const double box[4], int depth);
  // A bucket with every entry -1 and no successor.
  QuadBucket* NewBucket();
  void ReleaseBucket(QuadBucket* bucket);
  void Free();

  int nodeCount = 0;
  int bucketCount = 0;  // taken from blocks (released ones included)

private:
  Tab<QuadNode*> nodeBlocks;
  int nodeSlotsLeft = 0;
  Tab<QuadBucket*> bucketBlocks;
  int bucketSlotsLeft = 0;
  QuadBucket* released = nullptr;
};

// Where an entry with box `b` goes below a split node: a mask of the
// children (bit k for child k), or 0 to keep it at the node. An entry that
// crosses a midline goes into both children on that side when it covers
// less than half of the node across the line, and stays otherwise; one that
// crosses both midlines stays. Comparisons with the midlines are strict.
inline int QuadRoute(const double n[4], const double b[4]) {
  const double mx = 0.5 * (n[0] + n[2]), my = 0.5 * (n[1] + n[3]);
  // The share of the node's height (width) that the box covers, worked out
  // only where it decides. A node that has shrunk to nothing gives NaN, and
  // the entry stays.
  if (b[2] < mx || b[0] > mx) {
    const int col = b[2] < mx ? 0 : 1;  // the left or right column
    if (b[3] < my) return 1 << col;
    if (b[1] > my) return 1 << (col + 2);
    const double oy = (std::min(n[3], b[3]) - std::max(n[1], b[1])) / (n[3] - n[1]);
    return oy < 0.5 ? (1 << col) | (1 << (col + 2)) : 0;
  }
  if (!(b[3] < my) && !(b[1] > my)) return 0;
  const double ox = (std::min(n[2], b[2]) - std::max(n[0], b[0])) / (n[2] - n[0]);
  if (!(ox < 0.5)) return 0;
  return b[3] < my ? 1 | 2 : 4 | 8;
}

// The child whose quadrant holds (x, y): (x >= centre x) + 2 (y >= centre y).
inline int QuadChildAt(const QuadNode* node, double x, double y) {
  const double mx = 0.5 * (node->box[0] + node->box[2]);
  const double my = 0.5 * (node->box[1] + node->box[3]);
  return (x >= mx) + 2 * (y >= my);
}

// A finished tree laid out for lookups: the nodes as compact records, the
// four child slots of a split node side by side, laid out depth first, and
// the entries of each node, in bucket-chain order, one run of a flat list.
// A walk then reads one small record per level and one run of entries
// instead of a node, its buckets and their successors spread over the pools.
struct QuadFlatNode {
  double mx, my;    // the midlines, as QuadChildAt works them out
  int32_t child;    // slot of child 0; child k is child + k
  int32_t present;  // bit k: child k exists
  int32_t first;    // entries first to first + count - 1 of the flat list
  int32_t count;
};

struct QuadFlat {
  Tab<QuadFlatNode> node;  // node 0 is the root; empty without a tree
  Tab<int32_t> entry;
};

// Lays out the tree below `root` (null gives an empty layout).
void QuadFlatten(const QuadNode* root, QuadFlat* out);

// The walk of the last lookup of one thread, kept so that the next nearby
// lookup starts where the two walks part. node[i] is a slot of the flat
// layout; region[i] is where a query reaches node[i]; region[length] is
// where it also leaves the last node by the same missing child, so there
// its walk is this one. A region holds x0 <= x < x1 and y0 <= y < y1, the
// very comparisons QuadChildAt makes, so a kept walk is the walk the query
// would take.
struct QuadPath {
  int length = 0;
  int32_t node[kQuadMaxDepth + 1];
  double region[kQuadMaxDepth + 2][4];
};

// The part of region r where a query goes to child k of a node with
// midlines mx and my. A NaN midline sends every query the same way and
// bounds nothing.
inline void QuadChildRegion(const double r[4], double mx, double my, int k, double out[4]) {
  out[0] = r[0], out[1] = r[1], out[2] = r[2], out[3] = r[3];
  if (k & 1)
    out[0] = std::max(out[0], mx);
  else if (mx == mx)
    out[2] = std::min(out[2], mx);
  if (k & 2)
    out[1] = std::max(out[1], my);
  else if (my == my)
    out[3] = std::min(out[3], my);
}

// Whether region r holds (x, y), as a walk's regions bound their queries.
inline bool QuadRegionHolds(const double r[4], double x, double y) {
  return x >= r[0] && x < r[2] && y >= r[1] && y < r[3];
}

// Whether the last walk of `path` is also the walk to (x, y): most queries
// of a row of pixels end where the one before ended, and can skip the call.
inline bool QuadPathStays(const QuadPath& path, double x, double y) {
  return path.length > 0 && QuadRegionHolds(path.region[path.length], x, y);
}

// Brings `path` to the walk from the root of `tree` (not empty) to (x, y)
// and returns how many of its leading nodes it kept from the last walk (0
// when it started anew, length when nothing changed).
int QuadPathWalk(QuadPath* path, const QuadFlat& tree, double x, double y);

// Puts `entry` into the first free slot of the node's head bucket, or into
// a new bucket that becomes the head of the chain.
void QuadKeepAtNode(QuadPool* pool, QuadNode* node, int entry);

// Inserts `entry`, whose box BoxOf(entry, double[4]) gives, at or below
// `node` by the leaf and straddle rules.
template <class BoxOf>
void QuadInsert(QuadPool* pool, QuadNode* node, int entry, const BoxOf& boxOf);

template <class BoxOf>
void QuadInsertIntoChild(QuadPool* pool, QuadNode* node, int entry, int k, const BoxOf& boxOf) {
  if (QuadNode* c = node->child[k]) {
    QuadInsert(pool, c, entry, boxOf);
    return;
  }
  const double mx = 0.5 * (node->box[0] + node->box[2]);
  const double my = 0.5 * (node->box[1] + node->box[3]);
  const double quarter[4] = {k & 1 ? mx : node->box[0], k & 2 ? my : node->box[1],
                             k & 1 ? node->box[2] : mx, k & 2 ? node->box[3] : my};
  QuadNode* c = pool->NewNode(quarter, node->depth + 1);
  c->head = pool->NewBucket();
  c->head->entry[0] = entry;
  node->child[k] = c;
}

template <class BoxOf>
void QuadInsert(QuadPool* pool, QuadNode* node, int entry, const BoxOf& boxOf) {
  if (!node->split) {
    if (!node->head) node->head = pool->NewBucket();
    QuadBucket* b = node->head;
    for (int s = 0; s < kQuadBucketSize; ++s) {
      if (b->entry[s] < 0) {
        b->entry[s] = entry;
        return;
      }
    }
    if (node->depth >= kQuadMaxDepth) {
      QuadKeepAtNode(pool, node, entry);
      return;
    }
    QM_ASSERT(!b->next);
    node->split = 1;
    node->head = nullptr;
    for (int s = 0; s < kQuadBucketSize; ++s) QuadInsert(pool, node, b->entry[s], boxOf);
    pool->ReleaseBucket(b);
  }
  double box[4];
  boxOf(entry, box);
  const int mask = QuadRoute(node->box, box);
  if (!mask) {
    QuadKeepAtNode(pool, node, entry);
    return;
  }
  for (int k = 0; k < 4; ++k)
    if (mask >> k & 1) QuadInsertIntoChild(pool, node, entry, k, boxOf);
}

// The deepest node below `node` (its depth), for checks of the bound.
int QuadMaxDepth(const QuadNode* node);
