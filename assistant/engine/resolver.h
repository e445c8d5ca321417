// RCLResolver: the interpretations that parsed sentences leave behind (which
// tree a nonterminal referred to), from which later sentences resolve
// references. The world keeps the current one and replaces it after each
// sentence by a copy that keeps flags: plain entries then survive into
// exactly one following sentence, pinned and ordinal ones into every one.
#pragma once

#include <cstdint>

#include "core/base/tab.h"

class RCLAtom;
class RCLWorld;
class RCLXTree;
struct RCLStuff;

enum RCLInterpFlag : int32_t {
  kInterpPinned = 1,     // found first by LastNT with n = 0
  kInterpOrdinal = 2,    // counted by LastNT with n > 0, taken by n = -1
  kInterpExpression = 4, // LastNT evaluates the tree instead of copying it
  kInterpMarked = 8,     // the disambiguation procedures look only at these
  kInterpInherited = 16, // a plain entry copied from the previous resolver
};

struct RCLInterp {
  RCLAtom* nonterminal;  // counted
  RCLXTree* tree;        // owned, may be null
  int32_t flags;
};

class RCLResolver {
 public:
  explicit RCLResolver(RCLWorld* world);
  // The copy for the next sentence: pinned and ordinal entries keep their
  // flags, other entries not yet inherited are copied as inherited, the
  // inherited ones are dropped. keepFlags keeps src's flags shifted right
  // by 4 bits.
  RCLResolver(const RCLResolver& src, int keepFlags);
  ~RCLResolver();
  RCLResolver(const RCLResolver&) = delete;
  RCLResolver& operator=(const RCLResolver&) = delete;

  // Takes ownership of the tree. A non-zero mark adds flag 8. Ordinal
  // entries are appended; pinned ones go after the leading run of pinned
  // and ordinal entries; a plain entry replaces the last plain or
  // inherited entry of its nonterminal and is appended.
  void AddInterp(RCLAtom* nonterminal, RCLXTree* tree, int flags, int mark);
  // n > 0: the n-th ordinal entry of the nonterminal; n = -1 the last
  // ordinal one; otherwise the last pinned one, else the only ordinal one,
  // else the last of any kind. A new tree owned by the caller, or null.
  RCLXTree* LastNT(RCLAtom* nonterminal, RCLStuff* stuff, int n) const;

  int Count() const { return entries.Count(); }
  const RCLInterp& Entry(int i) const { return *entries[i]; }

  RCLWorld* world;
  int32_t flags = 0;
  // Set by a scope that drops this resolver as soon as its one evaluation
  // returns: the value of that evaluation's outermost call, filed at this
  // nesting depth, could never be read, so no copy of it is made.
  int unreadDepth = -1;

 private:
  Tab<RCLInterp*> entries;
};
