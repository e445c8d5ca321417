// Stand-ins for the engine's rule creation, creator identity, context
// re-checks, nearest named colour, category items and context matching,
// until the engine brings its own: the least the procedures that make and
// test rules need. The creator identity is made once per process from a
// clock stamp (the identity file comes with the engine's own).
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "assistant/engine/rule.h"
#include "assistant/engine/rulestore.h"
#include "assistant/engine/stock.h"
#include "assistant/engine/world.h"
#include "assistant/engine/xtree.h"
#include "scene/types/uid.h"

namespace {

// Looked up only, never made: a probe leaves no atom behind.
RCLAtom* Known(RCLWorld* world, const char* text, int kind) {
  return world->dict->FindNoAdd(text, static_cast<int>(std::strlen(text)), Stock(kind));
}

// The newest "_categoryitem" rule "my <category>" of outcome CTXmine.
RCLRule* CurrentItemRule(RCLWorld* world, const char* category) {
  RCLAtom* outcome = world->FindProc("CTXmine", 0);
  RCLAtom* my = Known(world, "my", kStockWord);
  RCLAtom* word = category ? Known(world, category, kStockWord) : nullptr;
  RCLAtom* head = Known(world, "_categoryitem", kStockNonTerminal);
  // An atom that was never made cannot stand in a rule, so one missing atom already answers the
  // question and the store is not searched.
  if (!outcome || !my || !word || !head) return nullptr;
  RAtomList body;
  body.Add(my);
  body.Add(word);
  RCLRule probe(head, body, outcome);
  return world->rules->FindByExample(&probe);
}

}  // namespace

RCLRule* RCLWorld::NewRule(RCLAtom* head, const RAtomList& body, RCLAtom* outcome) {
  auto* rule = new RCLRule(head, body, outcome);
  // The number is one past the store's highest: with highestNumber at 41 the rule becomes rule42.
  // Name, number and creator are set before AddRule, so the rule enters the store with them.
  const int32_t n = rules->highestNumber + 1;
  RString name;
  name.Printf("rule%d", n);
  rule->SetRuleName(NewAtom(name, Stock(kStockRule)), n);
  rule->creator = static_cast<int64_t>(CreatorID());
  rules->AddRule(rule);
  if (newRulesContext) {
    // The rule gets its own clone, which leaves newRulesContext in place for the next rule. Its
    // liveness is settled once the context is set, as a rule may not be runnable under it.
    rule->SetContext(RCLXTree::intClone(newRulesContext));
    SettleLiveness(rule);
  }
  return rule;
}

// Moves the rule just where the store and Runnable disagree, so calling it again with nothing
// changed does nothing.
void RCLWorld::SettleLiveness(RCLRule* rule) {
  const bool runnable = rule->Runnable(nullptr, this);
  const bool live = rules->IsLive(rule);
  if (!live && runnable)
    rules->MakeLive(rule);
  else if (live && !runnable)
    rules->MakeDead(rule);
}

int RCLWorld::IsLive(RCLAtom* name) {
  RCLRule* r = rules->FindRule(name);
  return r && rules->IsLive(r) ? 1 : 0;
}

uint64_t RCLWorld::CreatorID() {
  // Zero means not made yet; the first call takes the stamp and later calls return the same value.
  if (creatorId == 0) creatorId = static_cast<uint64_t>(CurrentTimeStamp());
  return creatorId;
}

void RCLWorld::CheckContextAll() {
  // Both walks go by position, so the moves wait until they are over; moving a rule during a walk
  // could shift the rows under it. Rules without a context are left where they are.
  Tab<RCLRule*> toDead, toLive;
  for (int k = 0; k < rules->numbers.Count(); ++k) {
    auto* r = static_cast<RCLRule*>(rules->numbers.NodeAt(k)->item);
    if (r->context && !r->Runnable(nullptr, this)) toDead.Add(r);
  }
  for (int k = 0; k < rules->dead.Count(); ++k) {
    auto* r = static_cast<RCLRule*>(rules->dead.NodeAt(k)->item);
    if (r->context && r->Runnable(nullptr, this)) toLive.Add(r);
  }
  for (RCLRule* r : toLive) rules->MakeLive(r);
  for (RCLRule* r : toDead) rules->MakeDead(r);
  toDead.Release();
  toLive.Release();
}

RCLRule* RCLWorld::ClosestColor(int packed) {
  RCLAtom* color = Known(this, "_color", kStockNonTerminal);
  RCLAtom* kind = Known(this, "@color", kStockNamespace);
  if (!color || !kind) return nullptr;
  RCLRule probe(color, RAtomList(), nullptr);
  RCLRule* best = nullptr;
  double bestDistance = 1e30;
  // The probe has an empty body, so the walk enters at the start of the head's run and ends at the
  // first rule of another head. A negative row means nothing was found, and the loop is not
  // entered.
  for (int k = rules->headAndBody.FindOrdRow(&probe, kFindNotBelow); k >= 0; ++k) {
    RCLTreez* t = rules->headAndBody.NodeAt(k);
    if (!t) break;
    auto* r = static_cast<RCLRule*>(t->item);
    if (r->head != color) break;
    if (r->outcome != Stock(kStockLLgetnmv) || !r->auxiliary || !r->auxiliary->Atom()) continue;
    if (r->auxiliary->Atom()->Kind() != kind) continue;
    const double v = std::nearbyint(r->auxiliary->Atom()->number);
    // Converting a NaN or an out-of-range double to int is undefined, so such a number is compared
    // as 0 instead.
    const int c = std::isfinite(v) && std::fabs(v) < 2147483648.0 ? static_cast<int>(v) : 0;
    // The distance adds up the differences of the three low bytes: 0x102030 against 0x112233 gives
    // 3 + 2 + 1 = 6.
    const int d = std::abs((c & 255) - (packed & 255)) +
                  std::abs(((c >> 8) & 255) - ((packed >> 8) & 255)) +
                  std::abs(((c >> 16) & 255) - ((packed >> 16) & 255));
    // At equal distance the older rule keeps its place: the head index
    // orders equal heads by address, which differs from run to run.
    if (d < bestDistance || (d == bestDistance && best && r->stamp < best->stamp)) {
      best = r;
      bestDistance = d;
    }
  }
  return best;
}

RCLAtom* RCLWorld::GetCurrentContext(const char* category) {
  RCLRule* r = CurrentItemRule(this, category);
  return r && r->auxiliary ? r->auxiliary->Atom() : nullptr;
}

// Changes an existing rule and never makes one: without it the result is 0. A null item clears the
// choice, after which GetCurrentContext returns null.
int RCLWorld::SetCurrentContext(const char* category, RCLAtom* item) {
  RCLRule* r = CurrentItemRule(this, category);
  if (!r) return 0;
  r->SetAuxiliary(item ? new RCLXTree(kXTerminal, item) : nullptr);
  return 1;
}

RCLRule* RCLWorld::GetContextDefinition(const char*, RCLAtom* item) {
  RCLAtom* defval = FindProc("CTXdefval", 0);
  RCLAtom* head = Known(this, "_categoryitem", kStockNonTerminal);
  if (!head) return nullptr;
  RCLRule probe(head, RAtomList(), nullptr);
  for (int k = rules->headAndBody.FindOrdRow(&probe, kFindNotBelow); k >= 0; ++k) {
    RCLTreez* t = rules->headAndBody.NodeAt(k);
    if (!t) break;
    auto* r = static_cast<RCLRule*>(t->item);
    if (r->head != probe.head) break;
    if (r->outcome == defval && r->auxiliary && r->auxiliary->Atom() == item) return r;
  }
  return nullptr;
}

// Two null trees do not match, and neither do trees of types other than terminal and procedure
// call. Atoms are compared by identity.
int RCLWorld::MatchExactContext(const RCLXTree* a, const RCLXTree* b) {
  const int ta = a ? static_cast<int>(a->Type()) : -1, tb = b ? static_cast<int>(b->Type()) : -1;
  if (ta != tb) return 0;
  if (ta == kXTerminal) return a->Atom() == b->Atom();
  if (ta != kXProcCall || a->Atom() != b->Atom()) return 0;
  for (int k = 0; k < a->Count(); ++k) {
    if (k >= b->Count() || !MatchExactContext(a->Child(k), b->Child(k))) return 0;
  }
  return 1;
}

// Tries the whole of a before its children, depth first, so the outermost match wins. The result
// points into a and is not a copy.
const RCLXTree* RCLWorld::MatchPartialContext(const RCLXTree* a, const RCLXTree* b) {
  if (MatchExactContext(a, b)) return a;
  if (!a || a->Type() != kXProcCall) return nullptr;
  for (int k = 0; k < a->Count(); ++k)
    if (const RCLXTree* found = MatchPartialContext(a->Child(k), b)) return found;
  return nullptr;
}
