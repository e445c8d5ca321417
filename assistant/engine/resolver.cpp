/*
 * Keeps an ordered list of which tree each nonterminal stood for, and answers lookups from it.
 * AddInterp decides where an entry goes, and LastNT relies on that order, since "last" means
 * nearest the end of the list. The copying constructor carries entries over to the next resolver
 * and ages the plain ones through the inherited flag. Each entry holds a counted nonterminal and
 * its own tree, so copies and lookups clone trees.
 */
#include "assistant/engine/resolver.h"

#include <utility>

#include "assistant/engine/xtree.h"
#include "assistant/procs/atom.h"

namespace {

constexpr int32_t kPinnedOrOrdinal = kInterpPinned | kInterpOrdinal;

// Counts a reference on the nonterminal but takes the tree over without copying; DropInterp undoes
// both.
RCLInterp* NewInterp(RCLAtom* nt, RCLXTree* tree, int32_t flags) {
  if (nt) nt->AddRef();
  return new RCLInterp{nt, tree, flags};
}

void DropInterp(RCLInterp* e) {
  Release(e->nonterminal);
  RCLXTree::Release(e->tree);
  delete e;
}

}  // namespace

RCLResolver::RCLResolver(RCLWorld* w) : world(w) {}

RCLResolver::RCLResolver(const RCLResolver& src, int keepFlags) : world(src.world) {
  flags = keepFlags ? src.flags >> 4 : 0;
  for (const RCLInterp* e : src.entries) {
    int32_t f;
    // A plain entry with flags 4 is copied as 20 and left out of the copy after that, while a
    // pinned entry keeps its flags through each copy.
    if (e->flags & kPinnedOrOrdinal)
      f = e->flags;
    else if (!(e->flags & kInterpInherited))
      f = e->flags | kInterpInherited;
    else
      continue;
    entries.Add(NewInterp(e->nonterminal, RCLXTree::intClone(e->tree), f));
  }
}

RCLResolver::~RCLResolver() {
  for (RCLInterp* e : entries) DropInterp(e);
}

void RCLResolver::AddInterp(RCLAtom* nt, RCLXTree* tree, int f, int mark) {
  const int32_t flags = f | (mark ? kInterpMarked : 0);
  if (f & kInterpOrdinal) {
    entries.Add(NewInterp(nt, tree, flags));
    return;
  }
  if (f & kInterpPinned) {
    int i = 0;
    while (i < entries.Count() && (entries[i]->flags & kPinnedOrOrdinal)) ++i;
    // Going in behind the earlier pinned entries makes the newest pinned one the last, which is
    // the one LastNT picks.
    entries.InsertAt(i, NewInterp(nt, tree, flags));
    return;
  }
  for (int i = entries.Count() - 1; i >= 0; --i) {
    RCLInterp* old = entries[i];
    if (old->nonterminal == nt && !(old->flags & kPinnedOrOrdinal)) {
      // Every value a rule files comes this way: the replaced entry moves
      // to the end with the new tree, so none is allocated and freed.
      RCLXTree::Release(std::exchange(old->tree, tree));
      // Overwriting the flags also clears the inherited one, so a renewed entry lasts through one
      // more copy.
      old->flags = flags;
      entries.RemoveAt(i);
      entries.Add(old);
      return;
    }
  }
  entries.Add(NewInterp(nt, tree, flags));
}

RCLXTree* RCLResolver::LastNT(RCLAtom* nt, RCLStuff* stuff, int n) const {
  const RCLInterp* chosen = nullptr;
  if (n > 0) {
    int seen = 0;
    for (const RCLInterp* e : entries) {
      if (e->nonterminal == nt && (e->flags & kInterpOrdinal) && ++seen == n) {
        chosen = e;
        break;
      }
    }
  } else if (n == -1) {
    for (const RCLInterp* e : entries)
      if (e->nonterminal == nt && (e->flags & kInterpOrdinal)) chosen = e;
  } else {
    const RCLInterp *pinned = nullptr, *ordinal = nullptr, *any = nullptr;
    int ordinals = 0;
    for (const RCLInterp* e : entries) {
      if (e->nonterminal != nt) continue;
      any = e;
      if (e->flags & kInterpPinned) pinned = e;
      if (e->flags & kInterpOrdinal) ordinal = e, ++ordinals;
    }
    // Two or more ordinal entries are ambiguous, so without a pinned one the last entry of any
    // kind wins.
    chosen = pinned ? pinned : ordinals == 1 ? ordinal : any;
  }
  if (!chosen) return nullptr;
  if (chosen->flags & kInterpExpression) return RCLXTree::Eval(chosen->tree, stuff, world);
  return RCLXTree::intClone(chosen->tree);
}
