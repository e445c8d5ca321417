// Categories and their current items ("my project" and what it is now),
// and the structural comparison of context conditions.
#include "assistant/engine/rulefacts.h"
#include "assistant/engine/stock.h"
#include "assistant/engine/world.h"
#include "assistant/engine/xtree.h"

namespace {

// The item rule of a category: "_categoryitem := my <category>" read by
// "CTXmine".
RCLRule* CategoryItemRule(RCLWorld* w, const char* category) {
  RCLAtom* mine = w->FindProc("CTXmine", 0);
  // Without the "CTXmine" procedure no category has an item rule, so reading gives null and
  // setting returns 0.
  if (!mine || !category) return nullptr;
  return NewestFact(w, w->NewNonTerm("categoryitem"), {w->NewWord("my"), w->NewWord(category)},
                    mine);
}

}  // namespace

RCLAtom* RCLWorld::GetCurrentContext(const char* category) {
  return AuxAtom(CategoryItemRule(this, category));
}

int RCLWorld::SetCurrentContext(const char* category, RCLAtom* item) {
  RCLRule* r = CategoryItemRule(this, category);
  if (!r) return 0;
  // A null item clears the category's current item while its rule stays.
  r->SetAuxiliary(item ? new RCLXTree(kXTerminal, item) : nullptr);
  return 1;
}

RCLRule* RCLWorld::GetContextDefinition(const char*, RCLAtom* value) {
  RCLAtom* defval = FindProc("CTXdefval", 0);
  RCLRule* found = nullptr;
  ForEachOfHead(rules, NewNonTerm("categoryitem"), [&](RCLRule* r) {
    // The first argument plays no part: the rule is found by its value alone, and the walk stops
    // at the first match.
    if (r->outcome == defval && defval && AuxAtom(r) == value) found = r;
    return !found;
  });
  return found;
}

int RCLWorld::MatchExactContext(const RCLXTree* a, const RCLXTree* b) {
  if (!a || !b || a->Type() != b->Type()) return 0;
  if (a->Type() == kXTerminal) return a->Atom() == b->Atom() ? 1 : 0;
  // Only terminals and procedure calls can match; other node types compare as different, even with
  // themselves.
  if (a->Type() != kXProcCall || a->Atom() != b->Atom()) return 0;
  for (int k = 0; k < a->Count(); ++k)
    if (k >= b->Count() || !MatchExactContext(a->Child(k), b->Child(k))) return 0;
  return 1;
}

// Searches a depth first, testing a node before its children, for a part that matches b. The
// result points into a, so it lives only as long as that tree.
const RCLXTree* RCLWorld::MatchPartialContext(const RCLXTree* a, const RCLXTree* b) {
  if (MatchExactContext(a, b)) return a;
  if (!a || a->Type() != kXProcCall) return nullptr;
  for (int k = 0; k < a->Count(); ++k)
    if (const RCLXTree* found = MatchPartialContext(a->Child(k), b)) return found;
  return nullptr;
}
