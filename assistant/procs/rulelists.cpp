/*
 * Answers questions about the rule store by walking one of its ordered indexes, gathering rule
 * pointers in a Tab and turning them into a list of names through Answer. Questions that test
 * every live rule go through LiveWhere over the number index; lookups by exact words or by head
 * start at a probe's place in another index and stop at the first rule that no longer fits. Those
 * indexes are not in number order, so such results are sorted where number order is wanted. The
 * printing procedures return no tree and act only through the world.
 */
#include "assistant/procs/rulelists.h"

#include <functional>
#include <string_view>

#include "assistant/engine/rule.h"
#include "assistant/engine/rulestore.h"
#include "assistant/engine/stock.h"
#include "assistant/engine/world.h"
#include "assistant/engine/xtree.h"
#include "assistant/procs/contract.h"
#include "assistant/procs/procargs.h"
#include "assistant/procs/ruleargs.h"

namespace {

// Null when the index has no node at k; the probe walks below take that as the end of the index.
RCLRule* RuleAt(const RCLIndex& index, int k) {
  RCLTreez* t = index.NodeAt(k);
  return t ? static_cast<RCLRule*>(t->item) : nullptr;
}

// The rules of a number-ordered index that pass the test, in its order.
void Collect(const RCLIndex& index, Tab<RCLRule*>& out,
             const std::function<bool(const RCLRule*)>& keep) {
  for (int k = 0; k < index.Count(); ++k)
    if (RCLRule* r = RuleAt(index, k); keep(r)) out.Add(r);
}

// Releases the caller's table once the names are made, so the table is not to be read afterwards.
RCLXTree* Answer(Tab<RCLRule*>& rules) {
  RCLXTree* list = NameList(rules);
  rules.Release();
  return list;
}

// The test runs only during this call, which is why callers can capture their locals by reference.
RCLXTree* LiveWhere(RCLWorld* world, const std::function<bool(const RCLRule*)>& keep) {
  Tab<RCLRule*> found;
  Collect(world->rules->numbers, found, keep);
  return Answer(found);
}

bool Always(const RCLRule*) { return true; }

// The live rules of a head, from the first at or after the probe while the
// head stays the same: head-index order.
void RulesOfHead(RCLWorld* world, RCLAtom* head, Tab<RCLRule*>& out) {
  const RCLIndex& index = world->rules->headAndBody;
  RCLRule probe(head, RAtomList(), nullptr);
  // A negative row means the probe has no place, and the loop is skipped. With the head's rules at
  // rows 4 to 6, the walk starts at 4 and the different head at row 7 ends it.
  for (int k = index.FindOrdRow(&probe, kFindNotBelow); k >= 0; ++k) {
    RCLRule* r = RuleAt(index, k);
    if (!r || r->head != head) break;
    out.Add(r);
  }
}

// The head argument 2 names; a class named by its plural name when the
// running rule has "metaobjectsname" there.
RCLAtom* HeadArgument(const RCLRule* rule, const RCLXTree* call, RCLWorld* world) {
  RCLAtom* a = ArgAtom(call, 2);
  if (a && rule && rule->body.Count() > 2 && rule->body[2] == Stock(kStockNtMetaObjectsName))
    return KnownNonTerm(world, a->Text());
  return a;
}

// The words must stand side by side and in order: "b c" is found in "a b c" at place 1, but "a c"
// is not found. A run longer than the body never enters the loop, and an empty run matches every
// rule.
bool ContainsRun(const RCLRule* r, const RAtomList& words) {
  const int n = words.Count();
  for (int at = 0; at + n <= r->body.Count(); ++at) {
    int k = 0;
    while (k < n && r->body[at + k] == words[k]) ++k;
    if (k == n) return true;
  }
  return false;
}

// A printed value atom against a word that may be a wild card.
bool MeansWord(const RCLAtom* word, const RCLAtom* atom) {
  // Words match by atom identity; a wild card matches by the kind of the printed atom instead.
  if (word == atom) return true;
  if (!atom) return false;
  if (word == Stock(kStockAnyWord)) return atom->Kind() == Stock(kStockWord);
  if (word == Stock(kStockAnyNumber)) return atom->Kind() == Stock(kStockNumber);
  if (word == Stock(kStockAnyString)) return atom->Kind() == Stock(kStockString);
  return false;
}

void PrintRule(RCLWorld* world, const RCLXTree* name) {
  if (name && name->Atom()) world->PrRulImp(name->Atom());
}

}  // namespace

RCLXTree* LLallrlz(RCLRule*, RCLXTree*, RCLStuff*, RCLWorld* world) {
  return LiveWhere(world, Always);
}

RCLXTree* LLhidrlz(RCLRule*, RCLXTree*, RCLStuff*, RCLWorld* world) {
  Tab<RCLRule*> found;
  Collect(world->rules->dead, found, Always);
  return Answer(found);
}

RCLXTree* LLcmplrlz(RCLRule*, RCLXTree*, RCLStuff*, RCLWorld* world) {
  Tab<RCLRule*> found;
  Collect(world->rules->numbers, found, Always);
  Collect(world->rules->dead, found, Always);
  return Answer(found);
}

RCLXTree* LLrlzfor(RCLRule*, RCLXTree* call, RCLStuff*, RCLWorld* world) {
  RAtomList words;
  ArgWords(call, 2, words);
  RCLRule probe(nullptr, words, nullptr);
  const RCLIndex& index = world->rules->bodies;
  Tab<RCLRule*> found;
  for (int k = index.FindOrdRow(&probe, kFindNotBelow); k >= 0; ++k) {
    RCLRule* r = RuleAt(index, k);
    // Equal bodies lie next to each other in this index, so the first difference ends the search.
    if (!r || RuleWordComp(&probe, r) != 0) break;
    found.Add(r);
  }
  SortByNumber(found);
  return Answer(found);
}

RCLXTree* LLrlzabt(RCLRule*, RCLXTree* call, RCLStuff*, RCLWorld* world) {
  RAtomList words;
  ArgWords(call, 2, words);
  return LiveWhere(world, [&](const RCLRule* r) { return ContainsRun(r, words); });
}

RCLXTree* LLrlzmean(RCLRule*, RCLXTree* call, RCLStuff*, RCLWorld* world) {
  RAtomList words;
  ArgWords(call, 2, words);
  return LiveWhere(world, [&](const RCLRule* r) {
    if (!r->auxiliary) return false;
    RAtomList printed;
    world->MinimalPrintXTree(r->auxiliary, printed);
    // The whole printed value must match, not a part of it: two words never match a value that
    // prints as three atoms.
    if (printed.Count() != words.Count()) return false;
    for (int k = 0; k < words.Count(); ++k)
      if (!MeansWord(words[k], printed[k])) return false;
    return true;
  });
}

RCLXTree* LLrlzprd(RCLRule* rule, RCLXTree* call, RCLStuff*, RCLWorld* world) {
  Tab<RCLRule*> found;
  RulesOfHead(world, HeadArgument(rule, call, world), found);
  SortByNumber(found);
  return Answer(found);
}

RCLXTree* LLrlzdef(RCLRule* rule, RCLXTree* call, RCLStuff*, RCLWorld* world) {
  Tab<RCLRule*> all, found;
  RulesOfHead(world, HeadArgument(rule, call, world), all);
  // Left unsorted, so unlike LLrlzprd the answer keeps the order of the head index.
  for (RCLRule* r : all)
    if (r->outcome == Stock(kStockLLgetval) || r->outcome == Stock(kStockLLgetnmv)) found.Add(r);
  all.Release();
  return Answer(found);
}

RCLXTree* LLrlzusg(RCLRule*, RCLXTree* call, RCLStuff*, RCLWorld* world) {
  // The four-item call asks about a precondition named at place 3; the others ask about a
  // procedure named at place 2.
  const bool precondition = call->Count() == 4;
  const char* name = ArgText(ProcArg(call, precondition ? 3 : 2));
  // Looked up, not made: a name nothing registered is used by no rule, and
  // the lookup leaves no atom behind.
  RCLAtom* used = precondition ? world->FindPrecond(name, 0) : world->FindProc(name, 0);
  if (!used) return new RCLXTree(kXList);
  return LiveWhere(world, [&](const RCLRule* r) {
    return (precondition ? r->precondition : r->outcome) == used;
  });
}

RCLXTree* LLrlzmrk(RCLRule*, RCLXTree* call, RCLStuff*, RCLWorld* world) {
  RCLAtom* mark = ArgAtom(call, 2);
  return LiveWhere(world, [&](const RCLRule* r) { return mark && r->HasMark(mark); });
}

RCLXTree* LLmyrlz(RCLRule* rule, RCLXTree* call, RCLStuff*, RCLWorld* world) {
  const auto me = static_cast<int64_t>(world->CreatorID());
  if (call->Count() >= 4) {
    int64_t id = 0;
    // Digits past 64 bits are the id of no creator.
    if (!LeadingInteger(ArgText(ProcArg(call, 3)), &id)) return new RCLXTree(kXList);
    return LiveWhere(world, [&](const RCLRule* r) { return r->creator == id; });
  }
  // Without an id in the call, the running rule's first word picks the group. If the user's id is
  // 7 and rules have creators 0, 7 and 12, "ground" gives those of 0, "house" those of 12, and any
  // other word those of 7.
  const RCLAtom* first = rule && rule->body.Count() > 0 ? rule->body[0] : nullptr;
  const std::string_view word = first && first->Kind() == Stock(kStockWord) ? first->Text() : "";
  if (word == "ground") return LiveWhere(world, [](const RCLRule* r) { return r->creator == 0; });
  if (word == "house")
    return LiveWhere(world, [&](const RCLRule* r) { return r->creator != 0 && r->creator != me; });
  return LiveWhere(world, [&](const RCLRule* r) { return r->creator == me; });
}

RCLXTree* LLprecrlz(RCLRule*, RCLXTree* call, RCLStuff*, RCLWorld* world) {
  // Six items ask about the selection precedence, with the tag at place 5; otherwise the tag is at
  // place 4. Rules without the record asked for are left out.
  const bool selection = call->Count() == 6;
  RCLAtom* tag = TagAtom(world, ArgAtom(call, selection ? 5 : 4), 0);
  if (!tag) return new RCLXTree(kXList);
  return LiveWhere(world, [&](const RCLRule* r) {
    const RCLPrecedence* p = selection ? r->selectOver : r->precedence;
    return p && p->category == tag;
  });
}

RCLXTree* LLprtrlz(RCLRule*, RCLXTree* call, RCLStuff*, RCLWorld* world) {
  const RCLXTree* list = ProcArg(call, call->Count() == 2 ? 1 : 0);
  for (int k = 0; list && k < list->Count(); ++k) PrintRule(world, list->Child(k));
  return nullptr;
}

RCLXTree* LLprtrul(RCLRule*, RCLXTree* call, RCLStuff*, RCLWorld* world) {
  const bool two = call->Count() == 2;
  const RCLXTree* name = ProcArg(call, two ? 1 : 0);
  // Only the two-item form also queues the name for speech, and only while speech is on.
  if (two && world->speechOn && name && name->Atom()) world->sayList.Add(name->Atom()->Text(), 0);
  PrintRule(world, name);
  return nullptr;
}
