// Questions whether one object, a set, or all objects of a kind pass an
// adjective: the adjective is the call's last child, and only the number
// of objects it leaves counts (an error leaves none).
#include "assistant/engine/stock.h"
#include "assistant/procs/adjectives.h"
#include "assistant/procs/adjectives_pvt.h"
#include "assistant/procs/contract.h"
#include "assistant/procs/procargs.h"

namespace {

// Each question gathers its candidates, lets Passing count those the adjective leaves, and turns
// that count into yes or no. Words at fixed places in the rule's body, not in the call's children,
// settle the quantifier and the negation. A stop met while getting the object or set is returned
// as the answer before the adjective runs.
constexpr const char* kNoneToTest = "there aren't any to test";

// How many of the candidates the adjective leaves.
int Passing(const RCLXTree* call, RCLXTree* candidates, RCLWorld* w) {
  RCLXTree* left = EvalWith(LastArg(call), candidates, w);
  const int n = left && !left->IsStop() ? left->Count() : 0;
  // Only the adjective's result is released here; the candidates stay the caller's to release.
  RCLXTree::Release(left);
  return n;
}

bool ItemIs(const RCLRule* rule, int index, const RCLAtom* word) {
  // RuleItem gives null past the rule's end, so without the null test a null word would match a
  // missing item.
  return word && RuleItem(rule, index) == word;
}

bool Quantified(const RCLRule* rule) {
  return ItemIs(rule, 0, Stock(kStockSome)) || ItemIs(rule, 0, Stock(kStockAny));
}

// The answer over a set of total objects of which n pass.
RCLXTree* Answer(bool some, bool negated, int n, int total) {
  // With 3 of 5 passing, "some" and "some not" are both yes, while "all" and "all not" are both
  // no. An empty set answers no here, but gets the error text below.
  if (some) return YesNoValue(negated ? n < total : n > 0);
  if (total == 0) return new RCLXTree(kNoneToTest);
  return YesNoValue(negated ? n == 0 : n == total);
}

}  // namespace

RCLXTree* AJcond1(RCLRule* rule, RCLXTree* call, RCLStuff* stuff, RCLWorld* w) {
  RCLXTree* object = RCLXTree::Eval(ProcArg(call, 0), stuff, w);
  if (object && object->IsStop()) return object;
  if (!IsValueWithAtom(object)) {
    RCLXTree::Release(object);
    return new RCLXTree("can't find the object");
  }
  auto* one = new RCLXTree(kXList);
  one->Append(new RCLXTree(kXTerminal, object->Atom()));
  RCLXTree::Release(object);
  const int n = Passing(call, one, w);
  RCLXTree::Release(one);
  return YesNoValue((n > 0) != ItemIs(rule, 2, KnownWord(w, "not")));
}

RCLXTree* AJcond2(RCLRule* rule, RCLXTree* call, RCLStuff* stuff, RCLWorld* w) {
  int setAt = -1;
  if (ItemIs(rule, 0, Stock(kStockNtMetaObjects)))
    setAt = 0;
  else if (ItemIs(rule, 1, Stock(kStockNtMetaObjects)))
    setAt = 1;
  if (setAt < 0) return new RCLXTree("nonmatching rule");
  RCLXTree* set = RCLXTree::Eval(ProcArg(call, setAt), stuff, w);
  if (set && set->IsStop()) return set;
  const int total = set ? set->Count() : 0;
  const int n = Passing(call, set, w);
  RCLXTree::Release(set);
  RCLAtom* no = KnownWord(w, "not");
  const bool notAt2 = ItemIs(rule, 2, no);
  // "not" at item 2 asks whether at least one fails (n < total); at item 3, without a quantifier,
  // whether none passes (n == 0).
  return Answer(Quantified(rule) || notAt2, notAt2 || ItemIs(rule, 3, no), n, total);
}

RCLXTree* AJcond3(RCLRule* rule, RCLXTree* call, RCLStuff* stuff, RCLWorld* w) {
  RCLXTree* kind = RCLXTree::Eval(ProcArg(call, 1), stuff, w);
  if (kind && kind->IsStop()) return kind;
  if (!IsValueWithAtom(kind)) {
    RCLXTree::Release(kind);
    return new RCLXTree("can't find the object name");
  }
  RCLXTree* set = w->AllWhatevers(kind->Atom()->Text(), stuff);
  // Released only after AllWhatevers has read the text of its atom.
  RCLXTree::Release(kind);
  if (set && set->IsStop()) return set;
  const int total = set ? set->Count() : 0;
  const int n = Passing(call, set, w);
  RCLXTree::Release(set);
  return Answer(Quantified(rule), ItemIs(rule, 3, KnownWord(w, "not")), n, total);
}
