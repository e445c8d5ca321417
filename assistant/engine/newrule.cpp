// Rules made in conversation, their liveness under context conditions, and
// the small rule lookups the procedures and the parser build on.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "assistant/engine/creator.h"
#include "assistant/engine/rulefacts.h"
#include "assistant/engine/stock.h"
#include "assistant/engine/world.h"
#include "assistant/engine/xtree.h"

// The number is one above the highest so far, so 41 leads to "rule42". The rule is filed before
// its context is judged, because SettleLiveness asks the store where the rule stands and may move
// it. The context is cloned, so the rule does not share the world's tree.
RCLRule* RCLWorld::NewRule(RCLAtom* head, const RAtomList& body, RCLAtom* outcome) {
  auto* rule = new RCLRule(head, body, outcome);
  const int n = rules->highestNumber + 1;
  RString name;
  name.Printf("rule%d", n);
  rule->SetRuleName(NewAtom(name, Stock(kStockRule)), n);
  rule->creator = NewRulesCreator();
  rules->AddRule(rule);
  if (newRulesContext) {
    rule->SetContext(RCLXTree::intClone(newRulesContext));
    SettleLiveness(rule);
  }
  return rule;
}

int64_t RCLWorld::NewRulesCreator() {
  return readingHouseRules ? kHouseCreator : static_cast<int64_t>(CreatorID());
}

// Moves the rule only when its place disagrees with its condition, so a rule already in the right
// place is left alone.
void RCLWorld::SettleLiveness(RCLRule* rule) {
  const bool runnable = rule->Runnable(nullptr, this);
  const bool live = rules->IsLive(rule);
  if (runnable && !live) rules->MakeLive(rule);
  if (!runnable && live) rules->MakeDead(rule);
}

// Searches the index of live rules with a throwaway rule that carries the name and nothing else of
// use, so a dead rule gives 0.
int RCLWorld::IsLive(RCLAtom* name) {
  RCLRule probe(nullptr, RAtomList(), nullptr);
  probe.SetRuleName(name, -1);
  return rules->numbers.FindExactRow(&probe) ? 1 : 0;
}

void RCLWorld::CheckContextAll() {
  // The conditions run procedures, which may file or forget rules: the
  // candidates are taken first, kept weakly, and asked one by one.
  Tab<RCLRule*> live, dead;
  // A condition may forget rules still waiting on these lists, so each later use of a pointer asks
  // this list first.
  WeakRuleList alive;
  for (RCLIndex* index : {&rules->numbers, &rules->dead}) {
    for (int k = 0; k < index->Count(); ++k) {
      auto* r = static_cast<RCLRule*>(index->NodeAt(k)->item);
      if (!r->context) continue;
      (index == &rules->numbers ? live : dead).Add(r);
      alive.Insert(r);
    }
  }
  // Verdicts are gathered before any rule is moved, so a move made by this pass cannot change the
  // outcome of a condition still to be asked.
  Tab<RCLRule*> toDead;
  for (RCLRule* r : live)
    if (alive.Contains(r) && !r->Runnable(nullptr, this)) toDead.Add(r);
  Tab<RCLRule*> toLive;
  for (RCLRule* r : dead)
    if (alive.Contains(r) && r->Runnable(nullptr, this)) toLive.Add(r);
  for (RCLRule* r : toLive)
    if (alive.Contains(r)) rules->MakeLive(r);
  for (RCLRule* r : toDead)
    if (alive.Contains(r)) rules->MakeDead(r);
  live.Release();
  dead.Release();
  toDead.Release();
  toLive.Release();
}

// Distance is the sum of the differences of the three low bytes: 0x102030 and 0x112233 are 1 + 2 +
// 3 = 6 apart. Higher bits are ignored, and null comes back when no rule holds a named color.
RCLRule* RCLWorld::ClosestColor(int packed) {
  RCLAtom* colorKind = NewNameSpace("color");
  const HeldAtoms held{colorKind};
  RCLRule* best = nullptr;
  int bestDistance = 0;
  ForEachOfHead(rules, NewNonTerm("color"), [&](RCLRule* r) {
    RCLAtom* value = AuxAtom(r);
    if (r->outcome != Stock(kStockLLgetnmv) || !value || value->Kind() != colorKind) return true;
    const auto other = static_cast<int64_t>(std::llround(value->number));
    int distance = 0;
    for (int shift = 0; shift < 24; shift += 8)
      distance += std::abs(static_cast<int>((packed >> shift) & 255) -
                           static_cast<int>((other >> shift) & 255));
    // The head index orders one head's rules by their atoms' addresses, so
    // "the first met" would change from run to run: the older rule wins.
    if (!best || distance < bestDistance || (distance == bestDistance && r->stamp < best->stamp)) {
      best = r;
      bestDistance = distance;
    }
    return true;
  });
  return best;
}

namespace {

bool IsPassThrough(const RCLAtom* proc) {
  for (int entry :
       {kStockLLarg1, kStockLLarg2, kStockLLarg3, kStockAJpass1, kStockAJpass2, kStockAJpass3})
    if (proc && proc == Stock(entry)) return true;
  return false;
}

}  // namespace

// A missing child or a type not listed in the switch counts as a possible side effect and gives
// false. The kept child is left out at this level alone, since nested calls pass -1.
bool RCLWorld::NoSideEffectsOtherThan(const RCLXTree* node, int kept) {
  for (int k = 0; k < node->Count(); ++k) {
    if (k == kept) continue;
    const RCLXTree* child = node->Child(k);
    if (!child) return false;
    switch (child->Type()) {
      case kXTerminal:
      case kXList:
        continue;
      case kXProcCall:
        if (!IsPassThrough(node->Atom()) || !NoSideEffectsOtherThan(child, -1)) return false;
        continue;
      case kXRuleCall: {
        const RCLRule* r = rules->FindRule(node->Atom());
        if (!r || !IsPassThrough(r->outcome) || !NoSideEffectsOtherThan(child, -1)) return false;
        continue;
      }
      default:
        return false;
    }
  }
  return true;
}

// Indexes count from 0 and marks from 1: index 16 asks for "NoEval17". Indexes below 16 are added
// to the first stock entry, so those sixteen entries must stay consecutive and in order.
int RCLWorld::ShouldNotEval(const RCLRule* rule, int index) {
  if (!rule || index < 0) return 0;
  const RCLAtom* mark = nullptr;
  if (index < 16) {
    mark = Stock(kStockNoEval1 + index);
  } else {
    // Only looked up: a mark no rule carries has no atom yet.
    char text[32];
    std::snprintf(text, sizeof text, "NoEval%d", index + 1);
    mark = dict->FindNoAdd(text, static_cast<int>(std::strlen(text)), Stock(kStockString));
  }
  return mark && rule->HasMark(mark) ? 1 : 0;
}
