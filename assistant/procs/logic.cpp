/*
 * Answers yes-or-no, counting and type questions for rules, reading operands from fixed places in
 * the call node. The connectives rest on IsYes, while MetaCntE and MetaCntN share CountedArg to
 * find their operand and NumberValue to wrap the count. MetaCntN and MetaAll both draw their set
 * from AllWhatevers: the first releases it after counting, the second hands it to the caller.
 */
#include "assistant/procs/logic.h"

#include "assistant/engine/rulefacts.h"
#include "assistant/engine/stock.h"
#include "assistant/engine/world.h"
#include "assistant/engine/xtree.h"
#include "assistant/procs/contract.h"
#include "assistant/procs/procargs.h"
#include "assistant/procs/ruleargs.h"

namespace {

// Compares atom identity, not text; a null argument is simply not yes.
bool IsYes(const RCLXTree* arg) { return arg && arg->Atom() == Stock(kStockYes); }

// The argument that holds the set or the kind: argument 3 of four, else 2.
const RCLXTree* CountedArg(const RCLXTree* call) {
  return ProcArg(call, call->Count() == 4 ? 3 : 2);
}

RCLXTree* NumberValue(RCLWorld* w, int n) { return new RCLXTree(kXTerminal, w->NewNumber(n)); }

}  // namespace

RCLXTree* BLnot(RCLRule*, RCLXTree* call, RCLStuff*, RCLWorld*) {
  return YesNoValue(!IsYes(ProcArg(call, 1)));
}

RCLXTree* BLand(RCLRule*, RCLXTree* call, RCLStuff*, RCLWorld*) {
  return YesNoValue(IsYes(ProcArg(call, 0)) && IsYes(ProcArg(call, 2)));
}

RCLXTree* BLor(RCLRule*, RCLXTree* call, RCLStuff*, RCLWorld*) {
  return YesNoValue(IsYes(ProcArg(call, 0)) || IsYes(ProcArg(call, 2)));
}

RCLXTree* MetaCntS(RCLRule*, RCLXTree* call, RCLStuff*, RCLWorld* w) {
  const RCLXTree* list = ProcArg(call, 2);
  RString text;
  // A null list is shown as 0.
  text.Printf("%d", list ? list->Count() : 0);
  w->ShowAndSay(text.Text());
  return nullptr;
}

RCLXTree* MetaCntE(RCLRule*, RCLXTree* call, RCLStuff*, RCLWorld* w) {
  const RCLXTree* list = CountedArg(call);
  return NumberValue(w, list ? list->Count() : 0);
}

RCLXTree* MetaCntN(RCLRule*, RCLXTree* call, RCLStuff* stuff, RCLWorld* w) {
  RCLXTree* set = w->AllWhatevers(ArgText(CountedArg(call)), stuff);
  // A stop result goes back to the caller uncounted and unreleased, since the caller now owns it.
  if (set && set->IsStop()) return set;
  const int n = set ? set->Count() : 0;
  RCLXTree::Release(set);
  return NumberValue(w, n);
}

RCLXTree* MetaAll(RCLRule*, RCLXTree* call, RCLStuff* stuff, RCLWorld* w) {
  return w->AllWhatevers(ArgText(LastArg(call)), stuff);
}

RCLXTree* LLtypeof(RCLRule*, RCLXTree* call, RCLStuff*, RCLWorld* w) {
  RCLAtom* a = ArgAtom(call, 3);
  if (!a || !a->Kind()) return nullptr;
  return new RCLXTree(kXTerminal, w->IntoNonTerm(a->Kind()));
}

RCLXTree* LLmemberof(RCLRule* rule, RCLXTree* call, RCLStuff*, RCLWorld* w) {
  RCLAtom* first = rule && rule->body.Count() > 0 ? rule->body[0] : nullptr;
  RCLAtom* item = ArgAtom(call, 0);
  RCLAtom* type = nullptr;
  // The rule's first body symbol decides how argument 0 is read: as an object, whose kind is
  // turned into its type, or as a type itself.
  if (first && first == Stock(kStockNtMetaObject)) {
    type = item && item->Kind() ? w->IntoNonTerm(item->Kind()) : nullptr;
  } else if (first && first == Stock(kStockNtNonterminal)) {
    type = item;
  } else {
    return new RCLXTree("bad rule");
  }
  // Keeps the type held until return, as the ancestor test below still needs it.
  const HeldAtoms held{type};
  const RCLXTree* category = LastArg(call);
  const bool member = category && w->IsTypeOrAncestor(type, category->Atom());
  const bool asked = rule->body.Count() > 2 && rule->body[2] == Stock(kStockA);
  // Without the stock "a" as third body symbol the question is inverted: member false and asked
  // false give yes.
  return YesNoValue(member == asked);
}
