/*
 * Builds, edits, copies, counts and frees the rule engine's tree nodes. Nodes are taken from one
 * pool, while texts and longer child arrays come from malloc. Children start in slots inside the
 * node and move to the heap once they outgrow them. A slot may be null, after TakeChild or a null
 * Append, so the walks allow for it. Copying, freeing and counting recurse as deep as the tree
 * goes.
 */
#include "assistant/engine/xtree.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "assistant/engine/nodepool.h"
#include "assistant/procs/atom.h"
#include "core/base/assert.h"

namespace {

NodePool<sizeof(RCLXTree), alignof(RCLXTree), RCLXTree::kNodesPerBlock> gPool;

char* CopyText(const char* text) {
  if (!text) return nullptr;
  const size_t n = std::strlen(text) + 1;
  auto* copy = static_cast<char*>(std::malloc(n));
  QM_ASSERT(copy != nullptr);
  std::memcpy(copy, text, n);
  return copy;
}

}  // namespace

void* RCLXTree::operator new(size_t size) {
  // The pool hands out room for exactly one RCLXTree, so a larger derived class would overrun it.
  QM_ASSERT(size == sizeof(RCLXTree));
  return gPool.Take();
}

void RCLXTree::operator delete(void* node) { gPool.Give(node); }

int64_t RCLXTree::LiveNodes() { return gPool.Live(); }

RCLXTree::RCLXTree(uint32_t t, RCLAtom* a)
    : atom(a), children(inlineSlots), inlineSlots{}, nonterminal(nullptr), text(nullptr), type(t),
      count(0), capacity(kInline) {
  if (atom) atom->AddRef();
}

RCLXTree::RCLXTree(const char* message) : RCLXTree(kXError) { text = CopyText(message); }

RCLXTree::~RCLXTree() {
  ::Release(atom);
  ::Release(nonterminal);
  std::free(text);
  // Empty slots need no check here, since deleting null does nothing.
  for (int i = 0; i < count; ++i) {
    PrefetchAhead(i);
    delete children[i];
  }
  count = 0;
  if (children != inlineSlots) std::free(children);
}

void RCLXTree::Release(RCLXTree* tree) { delete tree; }

void RCLXTree::Grow(uint32_t to) {
  // The inline slots are part of the node and cannot go to realloc, so the first move copies them
  // into a fresh array.
  if (children == inlineSlots) {
    auto* heap = static_cast<RCLXTree**>(std::malloc(to * sizeof(RCLXTree*)));
    QM_ASSERT(heap != nullptr);
    std::memcpy(heap, inlineSlots, sizeof inlineSlots);
    children = heap;
  } else {
    auto* heap = static_cast<RCLXTree**>(std::realloc(children, to * sizeof(RCLXTree*)));
    QM_ASSERT(heap != nullptr);
    children = heap;
  }
  capacity = to;
}

void RCLXTree::Append(RCLXTree* child) {
  // Capacity is never below 4, so half the count adds at least 2. Appending alone takes it through
  // 4, 6, 9 and 13.
  if (static_cast<uint32_t>(count) == capacity) Grow(static_cast<uint32_t>(count + count / 2));
  children[count++] = child;
}

void RCLXTree::Reserve(int n) {
  if (n > 0 && static_cast<uint32_t>(n) > capacity) Grow(static_cast<uint32_t>(n));
}

void RCLXTree::Delete(int index) {
  QM_ASSERT(index >= 0 && index < count);
  delete children[index];
  std::memmove(children + index, children + index + 1, static_cast<size_t>(count - index - 1) * sizeof(RCLXTree*));
  --count;
}

RCLXTree* RCLXTree::TakeChild(int index) {
  QM_ASSERT(index >= 0 && index < count);
  RCLXTree* child = children[index];
  // The count stays as it is, so the other children keep their indexes while the slot is empty.
  children[index] = nullptr;
  return child;
}

void RCLXTree::PutChild(int index, RCLXTree* child) {
  // An occupied slot is refused, because overwriting it would leak the child there.
  QM_ASSERT(index >= 0 && index < count && !children[index]);
  children[index] = child;
}

void RCLXTree::SetNonTerm(RCLAtom* nt) {
  // The new reference is taken first: if the node already holds this atom, releasing first could
  // drop its last reference.
  if (nt) nt->AddRef();
  ::Release(nonterminal);
  nonterminal = nt;
}

RCLXTree* RCLXTree::Shell(const RCLXTree* like) {
  auto* node = new RCLXTree(like->type, like->atom);
  node->SetNonTerm(like->nonterminal);
  node->text = CopyText(like->text);
  // Only room is made and the count stays 0; intClone fills the slots itself and raises the count.
  // Five children get room for 7.
  if (like->count > kInline) {
    const uint32_t n = static_cast<uint32_t>(like->count + like->count / 2);
    node->children = static_cast<RCLXTree**>(std::malloc(n * sizeof(RCLXTree*)));
    QM_ASSERT(node->children != nullptr);
    node->capacity = n;
  }
  return node;
}

RCLXTree* RCLXTree::intClone(const RCLXTree* tree) {
  if (!tree) return nullptr;
  RCLXTree* copy = Shell(tree);
  for (int i = 0; i < tree->count; ++i) {
    tree->PrefetchAhead(i);
    copy->children[copy->count++] = intClone(tree->children[i]);
  }
  return copy;
}

int RCLXTree::RuleNodes() const {
  // Any other type ends the walk, so a rule call beneath a list is not counted.
  if (type != kXRuleCall && type != kXProcCall) return 0;
  int n = 1;
  for (int i = 0; i < count; ++i)
    if (children[i]) n += children[i]->RuleNodes();
  return n;
}

namespace {

template <typename Names>
int CountNaming(const RCLXTree* t, const Names& names) {
  if (!t) return 0;
  switch (t->Type()) {
    case kXTerminal:
      return names(t->Atom()) ? 1 : 0;
    case kXRuleCall:
    case kXList:
    case kXProcCall:
    case kXReturn: {
      // A procedure call's own atom is not compared, only what lies below it.
      int n = t->Type() == kXRuleCall && names(t->Atom()) ? 1 : 0;
      for (int i = 0; i < t->Count(); ++i) n += CountNaming(t->Child(i), names);
      return n;
    }
    default:
      return 0;
  }
}

}  // namespace

int RCLXTree::CheckUsageOf(const RCLXTree* tree, const RCLAtom* a) {
  return CountNaming(tree, [a](const RCLAtom* x) { return x == a; });
}

int RCLXTree::DependsOn(const RCLXTree* tree, RCLAtom* const* set, int n) {
  return CountNaming(tree, [set, n](const RCLAtom* x) {
    // Finds the first entry not below the key, so the set must ascend by address. An empty set
    // leaves lo equal to n and matches nothing.
    int lo = 0, hi = n;
    const auto key = reinterpret_cast<uintptr_t>(x);
    while (lo < hi) {
      const int mid = (lo + hi) / 2;
      if (reinterpret_cast<uintptr_t>(set[mid]) < key)
        lo = mid + 1;
      else
        hi = mid;
    }
    return lo < n && set[lo] == x;
  });
}
