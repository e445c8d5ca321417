#include "assistant/engine/rclindex.h"

#include <cstdint>
#include <memory>

#include "assistant/engine/nodepool.h"
#include "core/base/assert.h"

namespace {

int SizeOf(const RCLTreez* n) { return n ? n->size : 0; }

// Both children start loading while the item is compared: the descent
// waits on one memory load a level instead of three in a row (node, item,
// key), which the node-based standard containers match with speculation.
inline void Prefetch(const RCLTreez* n) {
  __builtin_prefetch(n->left);
  __builtin_prefetch(n->right);
}
int HeightOf(const RCLTreez* n) { return n ? n->height : 0; }

void Refresh(RCLTreez* n) {
  n->size = 1 + SizeOf(n->left) + SizeOf(n->right);
  const int l = HeightOf(n->left), r = HeightOf(n->right);
  n->height = 1 + (l > r ? l : r);
}

int CompareAddresses(const void* a, const void* b) {
  const auto x = reinterpret_cast<uintptr_t>(a), y = reinterpret_cast<uintptr_t>(b);
  return x < y ? -1 : x > y ? 1 : 0;
}

inline void Adopt(RCLTreez* child, RCLTreez* parent) {
  if (child) child->parent = parent;
}

// The heavy child becomes the root, in the node's place under its parent.
RCLTreez* RotateRight(RCLTreez* n) {
  RCLTreez* l = n->left;
  n->left = l->right;
  Adopt(n->left, n);
  l->right = n;
  l->parent = n->parent;
  n->parent = l;
  Refresh(n);
  Refresh(l);
  return l;
}

RCLTreez* RotateLeft(RCLTreez* n) {
  RCLTreez* r = n->right;
  n->right = r->left;
  Adopt(n->right, n);
  r->left = n;
  r->parent = n->parent;
  n->parent = r;
  Refresh(n);
  Refresh(r);
  return r;
}

NodePool<sizeof(RCLTreez), alignof(RCLTreez), 512> gNodes;

}  // namespace

void* RCLTreez::operator new(size_t size) {
  QM_ASSERT(size == sizeof(RCLTreez));
  return gNodes.Take();
}

void RCLTreez::operator delete(void* node) { gNodes.Give(node); }

RCLTreez::~RCLTreez() {
  delete left;
  delete right;
}

void RCLTreez::FreeStorage(void (*function)(void*, void*), void* argument) {
  function(item, argument);
  if (left) left->FreeStorage(function, argument);
  if (right) right->FreeStorage(function, argument);
}

RCLIndex::RCLIndex(Comparator c, bool u) : comparator(c), unique(u ? 1 : 0) {}

RCLIndex::~RCLIndex() { delete root; }

void RCLIndex::Clear() {
  delete root;
  root = nullptr;
}

inline __attribute__((always_inline)) int RCLIndex::Order(const void* a, const void* b) const {
  const int c = comparator(a, b);
  if (c != 0 || unique) return c;
  return CompareAddresses(a, b);
}

// Iterative, with the path kept: sizes grow along the path, and heights
// are refreshed upwards only while they change (after a rotation the
// subtree is as high as before the insert), so the siblings of the path
// are read only where the height changes. The result is the recursive
// insert's, rebalancing every node on the way back.
RCLTreez* RCLIndex::Insert(RCLTreez* subtree, void* item) {
  RCLTreez* path[kMaxDepth];
  int depth = 0;
  RCLTreez** link = &subtree;
  while (RCLTreez* n = *link) {
    Prefetch(n);
    const int c = Order(item, n->item);
    if (c == 0) {
      // A unique index refuses an equal key; the same item is never filed twice.
      if (unique) {
        status = 1;
        found = n;
      }
      return subtree;
    }
    path[depth++] = n;
    // left and right lie side by side: the choice is an address, not a
    // branch, which a random key would mispredict half the time.
    link = &n->left + (c > 0);
  }
  Attach(&subtree, path, depth, link, item);
  return subtree;
}

RCLTreez* RCLIndex::Attach(RCLTreez** top, RCLTreez** path, int depth, RCLTreez** link, void* item) {
  RCLTreez* node = new RCLTreez(item);
  node->parent = depth > 0 ? path[depth - 1] : nullptr;
  *link = node;
  for (int i = 0; i < depth; ++i) ++path[i]->size;
  for (int i = depth - 1; i >= 0; --i) {
    RCLTreez* n = path[i];
    const int l = HeightOf(n->left), r = HeightOf(n->right);
    if (l > r + 1 || r > l + 1) {
      RCLTreez* turned = Rebalance(n);
      if (i == 0)
        *top = turned;
      else if (path[i - 1]->left == n)
        path[i - 1]->left = turned;
      else
        path[i - 1]->right = turned;
      break;
    }
    const int h = 1 + (l > r ? l : r);
    if (h == n->height) break;
    n->height = h;
  }
  return node;
}

RCLTreez* RCLIndex::Delete(RCLTreez* subtree, RCLTreez* node) {
  RCLTreez* above = subtree ? subtree->parent : nullptr;
  RCLTreez* now = Unlink(subtree, node);
  Adopt(now, above);
  return now;
}

RCLTreez* RCLIndex::Unlink(RCLTreez* n, RCLTreez* t) {
  if (!n) {
    status = 1;
    return nullptr;
  }
  if (n == t) {
    if (!t->left) return t->right;
    if (!t->right) return t->left;
    // The replacement comes from the larger side, which keeps the tree
    // shallow without a rotation in most cases.
    RCLTreez* r;
    if (t->left->size > t->right->size) {
      for (r = t->left; r->right; r = r->right) {
      }
      t->left = Unlink(t->left, r);
    } else {
      for (r = t->right; r->left; r = r->left) {
      }
      t->right = Unlink(t->right, r);
    }
    r->left = t->left;
    r->right = t->right;
    Adopt(r->left, r);
    Adopt(r->right, r);
    r->parent = t->parent;
    t->left = t->right = nullptr;
    return Rebalance(r);
  }
  int c = comparator(t->item, n->item);
  if (c == 0) c = unique ? 1 : (CompareAddresses(t->item, n->item) < 0 ? -1 : 1);
  if (c < 0) {
    n->left = Unlink(n->left, t);
    Adopt(n->left, n);
  } else {
    n->right = Unlink(n->right, t);
    Adopt(n->right, n);
  }
  return Rebalance(n);
}

RCLTreez* RCLIndex::Rebalance(RCLTreez* n) {
  Refresh(n);
  const int l = HeightOf(n->left), r = HeightOf(n->right);
  if (l > r + 1) {
    // A single rotation when the outer grandchild is at least as high.
    if (HeightOf(n->left->left) < HeightOf(n->left->right)) n->left = RotateLeft(n->left);
    return RotateRight(n);
  }
  if (r > l + 1) {
    if (HeightOf(n->right->right) < HeightOf(n->right->left)) n->right = RotateRight(n->right);
    return RotateLeft(n);
  }
  return n;
}

namespace {

// One search mode; with Ordinal the position of the result is counted
// through the subtree sizes (which costs a read of each left child).
template <int Mode, bool Ordinal>
RCLTreez* Search(RCLTreez* n, RCLIndex::Comparator comparator, const void* key, int* ordinal) {
  RCLTreez* best = nullptr;
  int bestOrd = -1, base = 0, here = 0;
  while (n) {
    Prefetch(n);
    const int c = comparator(key, n->item);
    if constexpr (Ordinal) here = base + SizeOf(n->left);
    bool left;
    if constexpr (Mode == kFindAnyEqual) {
      if (c == 0) {
        *ordinal = here;
        return n;
      }
      left = c < 0;
    } else if constexpr (Mode == kFindFirstEqual || Mode == kFindLastEqual) {
      if (c == 0) best = n, bestOrd = here;
      left = Mode == kFindFirstEqual ? c <= 0 : c < 0;
    } else if constexpr (Mode == kFindNotBelow) {
      if (c <= 0) best = n, bestOrd = here;
      left = c <= 0;
    } else {
      if (c >= 0) best = n, bestOrd = here;
      left = c < 0;
    }
    if (left) {
      n = n->left;
    } else {
      base = here + 1;
      n = n->right;
    }
  }
  *ordinal = bestOrd;
  return best;
}

template <bool Ordinal>
RCLTreez* SearchByMode(RCLTreez* root, RCLIndex::Comparator comparator, const void* key, int mode, int* ordinal) {
  switch (mode) {
    case kFindAnyEqual:
      return Search<kFindAnyEqual, Ordinal>(root, comparator, key, ordinal);
    case kFindFirstEqual:
      return Search<kFindFirstEqual, Ordinal>(root, comparator, key, ordinal);
    case kFindLastEqual:
      return Search<kFindLastEqual, Ordinal>(root, comparator, key, ordinal);
    case kFindNotBelow:
      return Search<kFindNotBelow, Ordinal>(root, comparator, key, ordinal);
    case kFindNotAbove:
      return Search<kFindNotAbove, Ordinal>(root, comparator, key, ordinal);
    default:
      *ordinal = -1;
      return nullptr;
  }
}

}  // namespace

RCLTreez* RCLIndex::FindRow(const void* key, int mode) const {
  int ordinal;
  return SearchByMode<false>(root, comparator, key, mode, &ordinal);
}

int RCLIndex::FindOrdRow(const void* key, int mode) const {
  int ordinal;
  SearchByMode<true>(root, comparator, key, mode, &ordinal);
  return ordinal;
}

RCLTreez* RCLIndex::FindExactRow(const void* item) const {
  for (RCLTreez* n = root; n;) {
    const int c = Order(item, n->item);
    if (c == 0) return unique || n->item == item ? n : nullptr;
    n = c < 0 ? n->left : n->right;
  }
  return nullptr;
}

RCLTreez* RCLIndex::Next(RCLTreez* node) {
  if (!node) return nullptr;
  if (node->right) {
    node = node->right;
    while (node->left) node = node->left;
    return node;
  }
  while (node->parent && node->parent->right == node) node = node->parent;
  return node->parent;
}

RCLTreez* RCLIndex::NodeAt(int k) const {
  if (k < 0 || k >= Count()) return nullptr;
  for (RCLTreez* n = root; n;) {
    const int l = SizeOf(n->left);
    if (k < l) {
      n = n->left;
    } else if (k == l) {
      return n;
    } else {
      k -= l + 1;
      n = n->right;
    }
  }
  return nullptr;
}

bool RCLIndex::Add(void* item) {
  status = 0;
  const int before = Count();
  root = Insert(root, item);
  return Count() != before;
}

// One descent with the path kept, then Delete's unlinking without its
// second descent: the same tree, each key compared once.
bool RCLIndex::Remove(const void* item) {
  RCLTreez* path[kMaxDepth];
  int depth = 0;
  RCLTreez* node = root;
  while (node) {
    Prefetch(node);
    const int c = Order(item, node->item);
    if (c == 0) break;
    path[depth++] = node;
    node = c < 0 ? node->left : node->right;
  }
  // In a unique index the node of an equal key may hold another item,
  // which stays.
  if (!node || node->item != item) return false;
  RemoveAt(path, depth, node);
  return true;
}

// The path climbed instead of searched: no key is compared. Atoms leave the
// dictionary this way every time the last reference to one goes.
bool RCLIndex::RemoveNode(RCLTreez* node) {
  if (!node) return false;
  // One climb, the ancestors kept from the parent up, then turned round.
  RCLTreez* up[kMaxDepth];
  int depth = 0;
  RCLTreez* top = node;
  for (; top->parent; top = top->parent) {
    if (depth == kMaxDepth) return false;
    up[depth++] = top->parent;
  }
  if (top != root) return false;
  RCLTreez* path[kMaxDepth];
  for (int i = 0; i < depth; ++i) path[i] = up[depth - 1 - i];
  RemoveAt(path, depth, node);
  return true;
}

int RCLIndex::PathTo(RCLTreez* n, RCLTreez** path) {
  int depth = 0;
  for (const RCLTreez* m = n; m; m = m->parent) ++depth;
  for (int i = depth; n; n = n->parent) path[--i] = n;
  return depth;
}

void RCLIndex::RemoveAt(RCLTreez** path, int depth, RCLTreez* node) {
  status = 0;
  RCLTreez* taking = !node->left ? node->right : !node->right ? node->left : Replacement(node);
  Adopt(taking, node->parent);
  // Each node up the path takes the rebalanced subtree below it; once a
  // subtree is as high as before, the nodes above only count one less.
  RCLTreez *below = node, *now = taking;
  bool settled = false;
  for (int i = depth - 1; i >= 0; --i) {
    RCLTreez* n = path[i];
    (n->left == below ? n->left : n->right) = now;
    below = n;
    if (settled) {
      --n->size;
      now = n;
      continue;
    }
    const int height = n->height;
    now = Rebalance(n);
    settled = now->height == height;
  }
  root = now;
  node->left = node->right = node->parent = nullptr;
  delete node;
}

// The node of two children gives way to the nearest item of its larger
// side, which keeps the tree shallow without a rotation in most cases;
// the subtree it roots then, rebalanced.
RCLTreez* RCLIndex::Replacement(RCLTreez* node) {
  const bool fromLeft = node->left->size > node->right->size;
  RCLTreez* path[kMaxDepth];
  int depth = 0;
  RCLTreez* r = fromLeft ? node->left : node->right;
  for (RCLTreez* next; (next = fromLeft ? r->right : r->left);) {
    path[depth++] = r;
    r = next;
  }
  RCLTreez* now = fromLeft ? r->left : r->right;
  for (int i = depth - 1; i >= 0; --i) {
    (fromLeft ? path[i]->right : path[i]->left) = now;
    Adopt(now, path[i]);
    now = Rebalance(path[i]);
  }
  (fromLeft ? node->left : node->right) = now;
  Adopt(now, node);
  r->left = node->left;
  r->right = node->right;
  Adopt(r->left, r);
  Adopt(r->right, r);
  r->parent = node->parent;
  return Rebalance(r);
}

// The pass reads every node once, about as much as one cold climb costs
// for a few dozen of them: below that share, one by one.
void RCLIndex::RemoveNodes(RCLTreez* const* nodes, int count) {
  constexpr int kPassShare = 32;
  if (count <= 0) return;
  if (static_cast<int64_t>(count) * kPassShare < Count()) {
    for (int i = 0; i < count; ++i) RemoveNode(nodes[i]);
    return;
  }
  status = 0;
  for (int i = 0; i < count; ++i) nodes[i]->height = 0;
  const auto kept = std::make_unique<RCLTreez*[]>(static_cast<size_t>(Count()));
  const int n = Survivors(kept.get());
  for (int i = 0; i < count; ++i) {
    nodes[i]->left = nodes[i]->right = nodes[i]->parent = nullptr;
    delete nodes[i];
  }
  root = BuildBalanced(kept.get(), 0, n, nullptr);
}

int RCLIndex::Survivors(RCLTreez** kept) const {
  RCLTreez* stack[kMaxDepth];
  int depth = 0, n = 0;
  for (RCLTreez* node = root; node || depth > 0;) {
    if (node) {
      stack[depth++] = node;
      node = node->left;
      continue;
    }
    node = stack[--depth];
    if (node->height != 0) kept[n++] = node;
    node = node->right;
  }
  return n;
}

RCLTreez* RCLIndex::BuildBalanced(RCLTreez** kept, int from, int to, RCLTreez* parent) {
  if (from >= to) return nullptr;
  const int middle = from + (to - from) / 2;
  RCLTreez* node = kept[middle];
  node->parent = parent;
  node->left = BuildBalanced(kept, from, middle, node);
  node->right = BuildBalanced(kept, middle + 1, to, node);
  Refresh(node);
  return node;
}
