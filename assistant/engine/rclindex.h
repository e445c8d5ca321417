// RCLIndex: an AVL tree of untyped items with subtree sizes, so besides
// ordered search it gives each item's ordinal and the item at an ordinal.
// The rule store's indexes and the atom dictionary are such trees. The
// index never owns its items. No lock: its owner serialises all access.
#pragma once

#include <cstddef>
#include <cstdint>

struct RCLTreez {
  RCLTreez* left = nullptr;    // smaller items
  RCLTreez* right = nullptr;   // larger items
  RCLTreez* parent = nullptr;  // null at the root: a node's removal climbs from it
  void* item = nullptr;
  // What the owner may keep of the item's key for its own descents (the
  // dictionary: a text's first bytes), so most steps need not reach the
  // item. The index itself never reads it.
  uint64_t key = 0;
  int32_t size = 1;    // nodes in this subtree
  int32_t height = 1;  // 1 for a leaf

  explicit RCLTreez(void* it) : item(it) {}
  ~RCLTreez();  // frees both subtrees (the nodes, never the items)
  RCLTreez(const RCLTreez&) = delete;
  RCLTreez& operator=(const RCLTreez&) = delete;

  // Nodes come from the engine's pool of their size: packed side by side,
  // made and freed without the allocator.
  static void* operator new(size_t size);
  static void operator delete(void* node);

  // function(item, argument) for this node, then its left subtree, then
  // its right one.
  void FreeStorage(void (*function)(void* item, void* argument), void* argument);
};

// Search modes of FindRow and FindOrdRow.
enum RCLFindMode : int {
  kFindAnyEqual = 100,    // the first equal item met on the search path
  kFindFirstEqual = 101,  // the equal item of lowest ordinal
  kFindLastEqual = 102,   // the equal item of highest ordinal
  kFindNotBelow = 103,    // the first item not below the key (lower bound)
  kFindNotAbove = 104,    // the last item not above the key
};

class RCLIndex {
 public:
  // Negative when the key sorts before the item, 0 when equal, positive
  // after. The key may be a probe object of the items' type.
  using Comparator = int (*)(const void* key, const void* item);

  // A unique index holds at most one item per key; in the others equal
  // keys are ordered by the items' addresses, so every item has one place.
  RCLIndex(Comparator comparator, bool unique);
  ~RCLIndex();  // frees the nodes
  RCLIndex(const RCLIndex&) = delete;
  RCLIndex& operator=(const RCLIndex&) = delete;

  // The recursive operations take and return subtree roots; the caller
  // stores the returned root, which keeps the parent of the subtree given.
  // Reset status to 0 before them: Insert sets 1 when a unique index
  // refuses the item (found is then the node that holds the equal one);
  // Delete sets 1 when the node is not in the subtree. Delete unlinks the
  // node without freeing it.
  RCLTreez* Insert(RCLTreez* subtree, void* item);
  RCLTreez* Delete(RCLTreez* subtree, RCLTreez* node);
  RCLTreez* Rebalance(RCLTreez* node);

  // Null or -1 for an empty index or an unknown mode.
  RCLTreez* FindRow(const void* key, int mode) const;
  int FindOrdRow(const void* key, int mode) const;
  // The node holding exactly this item (in a non-unique index the one of
  // equal key and the same address); null when absent.
  RCLTreez* FindExactRow(const void* item) const;
  // The node at a 0-based ordinal; null outside 0 .. Count() - 1.
  RCLTreez* NodeAt(int ordinal) const;
  // The node after this one in the index's order (null past the last): a
  // walk along a run takes a step or two a node, not a descent.
  static RCLTreez* Next(RCLTreez* node);
  int Count() const { return root ? root->size : 0; }

  // Insert at the root: true when filed, false when already there (the
  // same item, or in a unique index an equal key).
  bool Add(void* item);
  // Takes out and frees the node of exactly this item; false when absent
  // (also when a unique index holds another item of an equal key).
  bool Remove(const void* item);
  // Takes out and frees a node of this index without searching for it:
  // the path is its chain of parents. False for a node not under root.
  bool RemoveNode(RCLTreez* node);
  // Takes out and frees count distinct nodes of this index. Few are taken
  // out one by one as RemoveNode does; when they are a large share of the
  // index, one pass in order relinks the rest as a balanced tree, instead
  // of a climb through cold nodes for each.
  void RemoveNodes(RCLTreez* const* nodes, int count);
  // Frees every node; the items are left alone.
  void Clear();

  // A lookup that files what it misses, in one descent: compare(node) says
  // how the sought key sorts against the node's item (as the comparator
  // does); when no item is equal, make() gives the new item, filed where
  // the search ended. The node of the equal or the new item. Unique indexes.
  template <class Compare, class Make>
  RCLTreez* FindOrAdd(Compare compare, Make make);
  // FindOrAdd for a key that does not sort before the finger's item (a
  // node of this index, or null): a key that falls between the finger and
  // the next item is found or filed there with two comparisons and no
  // descent, as the keys of a sorted batch mostly do; any other is sought
  // from the root.
  template <class Compare, class Make>
  RCLTreez* FindOrAddAfter(RCLTreez* finger, Compare compare, Make make);
  // The node of the item compare(item) finds equal (0) on the search path,
  // as FindRow's kFindAnyEqual with a key no probe item has to carry; null
  // when none is.
  template <class Compare>
  RCLTreez* FindBy(Compare compare) const;

  RCLTreez* root = nullptr;
  Comparator comparator;
  uint32_t unique;
  int32_t status = 0;
  RCLTreez* found = nullptr;

 private:
  // An AVL tree of 2^31 nodes is at most 45 high, so a path never fills.
  static constexpr int kMaxDepth = 64;

  int Order(const void* a, const void* b) const;  // key, then address in a non-unique index
  // Files a new node at link, the empty place where a descent from *top
  // along path (depth nodes) ended, and rebalances; *top takes the new
  // subtree root. The new node.
  RCLTreez* Attach(RCLTreez** top, RCLTreez** path, int depth, RCLTreez** link, void* item);
  // The nodes from the root down to n into path; their number.
  static int PathTo(RCLTreez* n, RCLTreez** path);
  // Takes the nearest item of the larger side out of the node's subtree
  // (the node has both children) and makes it the root in the node's
  // place; the new subtree root.
  RCLTreez* Replacement(RCLTreez* node);
  // Delete below a node that keeps its place: the root returned has any
  // parent; the caller links it.
  RCLTreez* Unlink(RCLTreez* subtree, RCLTreez* node);
  // Takes out the node at the end of path (depth nodes from the root down
  // to its parent) and frees it.
  void RemoveAt(RCLTreez** path, int depth, RCLTreez* node);
  // The nodes not marked (height 0) in order into kept; their number.
  int Survivors(RCLTreez** kept) const;
  // A balanced subtree of kept[from .. to), its root under parent.
  static RCLTreez* BuildBalanced(RCLTreez** kept, int from, int to, RCLTreez* parent);
};

template <class Compare, class Make>
RCLTreez* RCLIndex::FindOrAdd(Compare compare, Make make) {
  RCLTreez* path[kMaxDepth];
  int depth = 0, c = 0;
  for (RCLTreez* n = root; n;) {
    __builtin_prefetch(n->left);
    __builtin_prefetch(n->right);
    c = compare(static_cast<const RCLTreez*>(n));
    if (c == 0) return n;
    path[depth++] = n;
    // A branch, not a conditional move: lookups that repeat are predicted,
    // and the guessed side loads before the comparison ends. The empty
    // statement the compiler must keep stops it from merging the arms.
    if (c < 0) {
      n = n->left;
    } else {
      asm volatile("");
      n = n->right;
    }
  }
  RCLTreez** link = depth == 0 ? &root : c < 0 ? &path[depth - 1]->left : &path[depth - 1]->right;
  return Attach(&root, path, depth, link, make());
}

template <class Compare, class Make>
RCLTreez* RCLIndex::FindOrAddAfter(RCLTreez* finger, Compare compare, Make make) {
  const int c = finger ? compare(static_cast<const RCLTreez*>(finger)) : -1;
  if (c == 0) return finger;
  if (c < 0) return FindOrAdd(compare, make);
  // The next item: the leftmost of the right subtree, else the nearest
  // ancestor of which the finger is on the left.
  RCLTreez* next;
  RCLTreez* parent;
  RCLTreez** link;
  if (finger->right) {
    for (next = finger->right; next->left; next = next->left) {
    }
    parent = next;
    link = &next->left;
  } else {
    RCLTreez* n = finger;
    while (n->parent && n->parent->right == n) n = n->parent;
    next = n->parent;
    parent = finger;
    link = &finger->right;
  }
  const int d = next ? compare(static_cast<const RCLTreez*>(next)) : -1;
  if (d == 0) return next;
  if (d > 0) return FindOrAdd(compare, make);
  RCLTreez* path[kMaxDepth];
  const int depth = PathTo(parent, path);
  return Attach(&root, path, depth, link, make());
}

template <class Compare>
RCLTreez* RCLIndex::FindBy(Compare compare) const {
  for (RCLTreez* n = root; n;) {
    __builtin_prefetch(n->left);
    __builtin_prefetch(n->right);
    const int c = compare(static_cast<const void*>(n->item));
    if (c == 0) return n;
    n = c < 0 ? n->left : n->right;
  }
  return nullptr;
}
