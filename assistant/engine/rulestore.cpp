/*
 * Files each rule by number, either as live or as dead, and finds rules by name, by shape or by
 * position. Live rules also stand in indexes by head and body, by body alone and, when they start
 * open, in a third one; dead rules have just their number index. AddRule, MakeLive and MakeDead
 * move rules between the sides, and lookups by shape see live rules only. The two number indexes
 * own the rules, the others point at the same objects. A rule's number, head and body must not
 * change while it is filed, since the indexes sort by them.
 */
#include "assistant/engine/rulestore.h"

#include "assistant/engine/rule.h"
#include "assistant/engine/stock.h"
#include "assistant/engine/world.h"
#include "assistant/shell/chatstream.h"
#include "assistant/shell/consoleprint.h"

namespace {

const RCLRule* AsRule(const void* p) { return static_cast<const RCLRule*>(p); }

// Orders atoms by address, which means nothing in itself but is stable while they live, and that
// is enough to bring equal ones together. The integers are compared because < on unrelated
// pointers has no guaranteed order.
int CompareIds(const void* a, const void* b) {
  const auto x = reinterpret_cast<uintptr_t>(a), y = reinterpret_cast<uintptr_t>(b);
  return x < y ? -1 : x > y ? 1 : 0;
}

// Compares element by element, so the body a sorts before a b: at the second place null meets b.
int CompareBodies(const RAtomList& a, const RAtomList& b) {
  const int n = a.Count() > b.Count() ? a.Count() : b.Count();
  for (int i = 0; i < n; ++i) {
    // Past the end of the shorter list counts as a null atom, lowest of all.
    const RCLAtom* x = i < a.Count() ? a[i] : nullptr;
    const RCLAtom* y = i < b.Count() ? b[i] : nullptr;
    if (const int c = CompareIds(x, y)) return c;
  }
  return 0;
}

void DeleteRuleCallback(void* rule, void*) { delete static_cast<RCLRule*>(rule); }

}  // namespace

int RuleNumberComp(const void* key, const void* item) {
  const int32_t a = AsRule(key)->number, b = AsRule(item)->number;
  return a < b ? -1 : a > b ? 1 : 0;
}

// With the head compared first, the rules of one head stand together, those with an empty body in
// front. A probe with an empty body therefore lands at the start of that run, as ForEachOfHead
// needs.
int RuleNtWdComp(const void* key, const void* item) {
  if (const int c = CompareIds(AsRule(key)->head, AsRule(item)->head)) return c;
  return CompareBodies(AsRule(key)->body, AsRule(item)->body);
}

// True when the first element is not a fixed word: a nonterminal, one of the three wildcards, or
// nothing at all.
bool StartsOpen(const RCLRule* rule) {
  const RCLAtom* first = rule->body.Count() > 0 ? rule->body[0] : nullptr;
  return !first || first->Kind() == Stock(kStockNonTerminal) || first == Stock(kStockAnyWord) ||
         first == Stock(kStockAnyNumber) || first == Stock(kStockAnyString);
}

int RuleWordComp(const void* key, const void* item) { return CompareBodies(AsRule(key)->body, AsRule(item)->body); }

RuleStore::RuleStore(RCLWorld* w)
    : numbers(RuleNumberComp, true), headAndBody(RuleNtWdComp, false), bodies(RuleWordComp, false),
      openStarts(RuleNtWdComp, false), dead(RuleNumberComp, true), world(w) {}

RuleStore::~RuleStore() {
  // Rules are deleted through the two number indexes alone; the other three hold the same
  // pointers, so deleting there too would free rules twice.
  if (dead.root) dead.root->FreeStorage(DeleteRuleCallback, nullptr);
  if (numbers.root) numbers.root->FreeStorage(DeleteRuleCallback, nullptr);
  numbers.Clear();
  headAndBody.Clear();
  bodies.Clear();
  openStarts.Clear();
  dead.Clear();
}

// Goes by the number in the name, not by the name's text or identity, so "rule07" finds rule 7.
// Live rules are searched before dead ones.
RCLRule* RuleStore::FindRule(const RCLAtom* name) const {
  if (!name) return nullptr;
  const int32_t n = ParseRuleNumber(name->Text());
  if (n == kForeignRuleNumber) return nullptr;
  // RuleNumberComp's order, without a probe rule made and freed for every
  // rule a call runs.
  const auto byNumber = [n](const void* item) {
    const int32_t m = AsRule(item)->number;
    return n < m ? -1 : n > m ? 1 : 0;
  };
  if (RCLTreez* t = numbers.FindBy(byNumber)) return static_cast<RCLRule*>(t->item);
  if (RCLTreez* t = dead.FindBy(byNumber)) return static_cast<RCLRule*>(t->item);
  return nullptr;
}

RCLRule* RuleStore::Newest(const RCLIndex& index, const RCLRule* probe, RCLAtom* outcome, int* count) const {
  RCLRule* best = nullptr;
  int counted = 0;
  // Equal entries stand side by side, so the walk starts at the first one not below the probe and
  // stops at the first that differs.
  for (int k = index.FindOrdRow(probe, kFindNotBelow); k >= 0; ++k) {
    RCLTreez* t = index.NodeAt(k);
    if (!t || index.comparator(probe, t->item) != 0) break;
    auto* r = static_cast<RCLRule*>(t->item);
    // The outcome is no part of the sort key, so a mismatch is skipped without ending the walk,
    // and it is not counted.
    if (outcome && r->outcome != outcome) continue;
    ++counted;
    // Index order says nothing about age, so the whole run is compared by stamp. On equal stamps
    // the earlier entry stays.
    if (!best || r->stamp > best->stamp) best = r;
  }
  if (count) *count = counted;
  return best;
}

RCLRule* RuleStore::FindByExample(const RCLRule* probe, int* count) const {
  // Without a head the head-sorted index would match only rules that have no head, so the body
  // index is used.
  return Newest(probe->head ? headAndBody : bodies, probe, probe->outcome, count);
}

RCLRule* RuleStore::FindTrivialRule(RCLAtom* head, RCLAtom* word, RCLAtom* outcome, int* count) const {
  RAtomList body;
  body.Add(word);
  const RCLRule probe(RCLRule::Probe{}, head, body, nullptr);
  return Newest(headAndBody, &probe, outcome, count);
}

bool RuleStore::IsLive(const RCLRule* rule) const {
  RCLTreez* t = numbers.FindExactRow(rule);
  // The search matches by number alone, and another rule may hold the same one; comparing pointers
  // settles that it is this rule.
  return t && t->item == rule;
}

bool RuleStore::IsDead(const RCLRule* rule) const {
  RCLTreez* t = dead.FindExactRow(rule);
  return t && t->item == rule;
}

RCLRule* RuleStore::LiveAt(int ordinal) const {
  RCLTreez* t = numbers.NodeAt(ordinal);
  return t ? static_cast<RCLRule*>(t->item) : nullptr;
}

// Files a rule as live in three stages: the rule that answers to the same name is deleted, an
// unusable or taken number is replaced, then the indexes and the list for its mark take it.
// Pointers to a replaced rule are no longer valid afterwards.
void RuleStore::AddRule(RCLRule* rule) {
  const int32_t n = ParseRuleNumber(rule->name ? rule->name->Text() : nullptr);
  if (n != kForeignRuleNumber && n > highestNumber) highestNumber = n;
  RCLRule* same = n == kForeignRuleNumber ? nullptr : FindRule(rule->name);
  if (same && same != rule) ForgetRule(same);
  // A rule that could not be found by its name, or whose number another
  // rule holds, would be filed nowhere (the number index keeps one rule a
  // number): it gets the next free name instead.
  RCLTreez* holder = numbers.FindExactRow(rule);
  if (!holder) holder = dead.FindExactRow(rule);
  // Name and number can disagree, since SetRuleName accepts a number of its own. A rule named
  // "rule5" with number 9 gets past the name check, yet must be renamed if another rule holds 9.
  if (n == kForeignRuleNumber || (holder && holder->item != rule)) {
    RCLRule probe(nullptr, RAtomList(), nullptr);
    // With 41 as the highest number the search starts at 42 and moves on while a live or dead rule
    // has the number.
    probe.number = highestNumber + 1;
    while (numbers.FindExactRow(&probe) || dead.FindExactRow(&probe)) ++probe.number;
    RString text;
    text.Printf("rule%d", probe.number);
    rclprintf("rule %s is filed as %s\n", rule->name ? rule->name->Text() : "(unnamed)", text.Text());
    // Passing 0 makes the number come from the new name, so the two agree again.
    rule->SetRuleName(world->NewAtom(text, Stock(kStockRule)), 0);
    highestNumber = probe.number;
  }
  if (numbers.Add(rule)) FileLive(rule);
  dead.Remove(rule);
  // At most one list takes the rule; with several of these marks the first one tested wins.
  if (rule->HasMark(Stock(kStockTopLevelRule)))
    topLevel.Insert(rule);
  else if (rule->HasMark(Stock(kStockNothingRule)))
    nothing.Insert(rule);
  else if (rule->HasMark(Stock(kStockAmbigRule)))
    ambiguity.Insert(rule);
}

// The other live indexes of a rule the number index has just taken.
void RuleStore::FileLive(RCLRule* rule) {
  headAndBody.Add(rule);
  ++generation;
  bodies.Add(rule);
  // The second counter moves only when the open-start index changes, so an ordinary rule raises
  // just the first.
  if (StartsOpen(rule) && openStarts.Add(rule)) ++openGeneration;
}

void RuleStore::TakeOutLive(RCLRule* rule) {
  numbers.Remove(rule);
  headAndBody.Remove(rule);
  ++generation;
  bodies.Remove(rule);
  if (openStarts.Remove(rule)) ++openGeneration;
}

// A move never leaves a rule filed nowhere: when the other side's number
// index holds another rule of its number, the rule stays where it is.
void RuleStore::MakeLive(RCLRule* rule) {
  if (numbers.Add(rule)) {
    FileLive(rule);
  } else if (!IsLive(rule)) {
    // A refused Add can mean that the rule is live already or that another rule has its number.
    // Only in the first case may it leave the dead index.
    return;
  }
  dead.Remove(rule);
}

void RuleStore::MakeDead(RCLRule* rule) {
  // The dead side must have the rule before the live indexes let go of it.
  if (!dead.Add(rule) && !IsDead(rule)) return;
  TakeOutLive(rule);
}

// Takes the rule out of the indexes without deleting it, so the caller then has to keep or delete
// it.
void RuleStore::DeIndexRule(RCLRule* rule) {
  TakeOutLive(rule);
  dead.Remove(rule);
}

void RuleStore::ForgetRule(RCLRule* rule) {
  if (!rule) return;
  // The indexes compare through the rule's fields, so it has to leave them while it still exists.
  DeIndexRule(rule);
  delete rule;
}

void RuleStore::ForgetRule(const RCLAtom* name) { ForgetRule(FindRule(name)); }

// The two sides are not merged: live rules 1 and 3 with dead rule 2 come out as 1, 3, 2.
void RuleStore::AllInOrder(Tab<RCLRule*>& out) const {
  for (const RCLIndex* index : {&numbers, &dead})
    for (int k = 0; k < index->Count(); ++k) out.Add(static_cast<RCLRule*>(index->NodeAt(k)->item));
}
