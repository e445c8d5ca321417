// What the adjective procedures share: the candidate list they filter,
// evaluation against a list of their own, the plural form of a noun, and
// the words of the running rule.
#pragma once

#include "assistant/engine/resolver.h"
#include "assistant/engine/rstring.h"
#include "assistant/engine/rule.h"
#include "assistant/engine/world.h"
#include "assistant/engine/xtree.h"
#include "assistant/procs/ruleargs.h"
#include "assistant/procs/stuff.h"

// The incoming candidate list; null when the stuff holds no list node.
inline RCLXTree* CandidateList(const RCLStuff* stuff) {
  return stuff && stuff->candidates && stuff->candidates->Type() == kXList ? stuff->candidates
                                                                           : nullptr;
}

// The tree's value with the candidates (not taken over) as the list.
inline RCLXTree* EvalWith(const RCLXTree* tree, RCLXTree* candidates, RCLWorld* world) {
  RCLStuff local;
  local.candidates = candidates;
  return RCLXTree::Eval(tree, &local, world);
}

inline bool IsValueWithAtom(const RCLXTree* t) { return t && t->Type() == kXTerminal && t->Atom(); }

// The text of the plural of the type a noun names ("tracker" gives
// "trackers" when a rule says so); false when it has none.
bool PluralKindWord(RCLWorld* world, RCLAtom* noun, RString& out);

// The body item at a position of the running rule; null past its end.
RCLAtom* RuleItem(const RCLRule* rule, int index);

// A resolver of its own for as long as it lives: what an evaluation
// records there does not reach the caller's. The scope holds one
// evaluation, whose own value is therefore never filed there.
class FreshResolverScope {
 public:
  explicit FreshResolverScope(RCLWorld* w) : world(w) {
    world->savedResolvers.Add(world->resolver);
    world->resolver = new RCLResolver(world);
    world->resolver->unreadDepth = world->evalDepth;
  }
  ~FreshResolverScope() {
    delete world->resolver;
    world->resolver = world->savedResolvers[world->savedResolvers.Count() - 1];
    world->savedResolvers.SetCount(world->savedResolvers.Count() - 1);
  }
  FreshResolverScope(const FreshResolverScope&) = delete;
  FreshResolverScope& operator=(const FreshResolverScope&) = delete;

 private:
  RCLWorld* world;
};
