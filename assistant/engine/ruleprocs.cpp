/*
 * Writes rules out as text and builds trees, atoms and conditions back from parsed statements.
 * Each procedure picks its arguments by pattern position, counted from 1 with the fixed words
 * included, and returns a new tree. The BLD procedures nest: the tree one returns can be an
 * argument of another, and BLDaux or BLDctx finally hangs a copy on a named rule. Failures come
 * back as a tree carrying a message, not as null.
 */
#include "assistant/engine/ruleprocs.h"

#include "assistant/engine/rulefacts.h"
#include "assistant/engine/stock.h"
#include "assistant/engine/world.h"
#include "assistant/engine/xtree.h"
#include "assistant/procs/contract.h"
#include "assistant/procs/procargs.h"
#include "core/base/replacing.h"
#include "scene/types/uid.h"

namespace {

// Pattern element n, counted from 1.
const RCLXTree* Element(const RCLXTree* args, int n) { return ProcArg(args, n - 1); }

// Null stands both for an absent argument and for a name no rule answers to.
RCLRule* NamedRule(RCLWorld* w, const RCLXTree* arg) {
  return arg ? w->rules->FindRule(arg->Atom()) : nullptr;
}

}  // namespace

RCLXTree* LLarchrlz(RCLRule*, RCLXTree* args, RCLStuff*, RCLWorld* world) {
  // A rule named twice is written once; a lone name is a list of one.
  Tab<RCLRule*> table;
  WeakRuleList seen;
  const RCLXTree* names = Element(args, 2);
  const bool lone = names && names->Type() == kXTerminal;
  // A lone name makes the loop run once on the node itself. Names without a rule are skipped
  // silently.
  for (int k = 0; names && k < (lone ? 1 : names->Count()); ++k)
    if (RCLRule* r = NamedRule(world, lone ? names : names->Child(k)); r && seen.Insert(r))
      table.Add(r);
  // The text is built in table order, so the sorting has to come before it.
  world->ReorderByDependency(table);
  RString text;
  for (RCLRule* r : table) {
    RAtomList atoms;
    world->ReconstructRule(r, atoms);
    world->ReconstructText(atoms, text, 0);
  }
  table.Release();
  // Written whole under a new name and then renamed: a failed write keeps
  // the archive that was there.
  if (!ReplaceFileWith(ArgText(Element(args, 4)), text.Text(), static_cast<size_t>(text.Len())))
    return new RCLXTree("couldn't open output file");
  return nullptr;
}

namespace {

// The tree is cloned because the rule keeps it beyond this call, while the arguments are not this
// procedure's to give away. The rule is looked up first, so a bad name leaves nothing to free.
RCLXTree* AttachTree(RCLXTree* args, RCLWorld* world, bool context) {
  const RCLXTree* name = Element(args, 1);
  RCLRule* r = NamedRule(world, name);
  if (!r) return new RCLXTree("bad rule?");
  RCLXTree* tree = RCLXTree::intClone(Element(args, 3));
  if (!context) {
    r->SetAuxiliary(tree);
  } else {
    r->SetContext(tree);
    // A new condition can change whether the rule may run, so it is refiled; auxiliary data has no
    // such effect.
    world->SettleLiveness(r);
  }
  return new RCLXTree(kXTerminal, name->Atom());
}

}  // namespace

RCLXTree* BLDaux(RCLRule*, RCLXTree* args, RCLStuff*, RCLWorld* world) {
  return AttachTree(args, world, false);
}
RCLXTree* BLDctx(RCLRule*, RCLXTree* args, RCLStuff*, RCLWorld* world) {
  return AttachTree(args, world, true);
}

RCLXTree* BLDparse(RCLRule*, RCLXTree* call, RCLStuff*, RCLWorld*) {
  return RCLXTree::intClone(Element(call, 4));
}

RCLXTree* BLDdefer(RCLRule*, RCLXTree* args, RCLStuff*, RCLWorld* world) {
  // The name does not begin with "rule", so FindRule gives null for it and the node cannot be
  // taken for one of a filed rule.
  auto* node = new RCLXTree(kXRuleCall, world->NewAtom(kDeferredRuleName, Stock(kStockRule)));
  node->SetNonTerm(world->NewNonTerm(ArgText(Element(args, 2))));
  const RCLXTree* words = Element(args, 4);
  for (int k = 0; words && k < words->Count(); ++k)
    node->Append(new RCLXTree(kXTerminal, words->Child(k) ? words->Child(k)->Atom() : nullptr));
  return node;
}

RCLXTree* BLDcall(RCLRule*, RCLXTree* args, RCLStuff*, RCLWorld* world) {
  const char* name = ArgText(Element(args, 2));
  RCLAtom* proc = *name ? world->FindProc(name, 1) : nullptr;
  if (!proc) return new RCLXTree("can't find proc");
  auto* call = new RCLXTree(kXProcCall, proc);
  // With four elements or fewer the fourth is not taken as an argument list, and the call is made
  // without arguments.
  const RCLXTree* list = args->Count() > 4 ? Element(args, 4) : nullptr;
  for (int k = 0; list && k < list->Count(); ++k) call->Append(RCLXTree::intClone(list->Child(k)));
  return call;
}

// The element count selects the form, braces included. Three make a word, four an atom with text
// and kind, five add one value, and six add number and integer. Thus { "t" "k" 2.5 "7" } has six
// and gives number 2.5 and integer 7.
RCLXTree* BLDatm(RCLRule*, RCLXTree* args, RCLStuff*, RCLWorld* world) {
  const char* text = ArgText(Element(args, 2));
  if (args->Count() == 3) return new RCLXTree(kXTerminal, world->NewWord(text));
  RCLAtom* atom = world->NewAtom(text, world->NewNameSpace(ArgText(Element(args, 3))));
  const RCLXTree* first = Element(args, 4);
  const RCLAtom* value = first ? first->Atom() : nullptr;
  const bool isNumber = value && value->Kind() == Stock(kStockNumber);
  // The kind of a lone value says which field it fills: a number atom the number, a string the
  // integer.
  if (args->Count() == 5 && value) {
    const int64_t integer = ParseDecimalInt(value->Text());
    if (isNumber)
      GiveAtomValues(atom, &value->number, nullptr);
    else if (value->Kind() == Stock(kStockString))
      GiveAtomValues(atom, nullptr, &integer);
  } else if (args->Count() >= 6) {
    const int64_t integer = ParseDecimalInt(ArgText(Element(args, 5)));
    // If element 4 is no number atom, the number is left as it was and only the integer is given.
    GiveAtomValues(atom, isNumber ? &value->number : nullptr, &integer);
  }
  return new RCLXTree(kXTerminal, atom);
}

RCLXTree* BLDlis1(RCLRule*, RCLXTree* args, RCLStuff*, RCLWorld*) {
  auto* list = new RCLXTree(kXList);
  list->Append(RCLXTree::intClone(Element(args, 1)));
  return list;
}

RCLXTree* BLDlis2(RCLRule*, RCLXTree* args, RCLStuff*, RCLWorld*) {
  const RCLXTree* head = Element(args, 1);
  RCLXTree* list = nullptr;
  // A null first element gives an empty list, so the result then holds just element 2.
  if (head && head->Type() == kXList) {
    list = RCLXTree::intClone(head);
  } else {
    list = new RCLXTree(kXList);
    if (head) list->Append(RCLXTree::intClone(head));
  }
  list->Append(RCLXTree::intClone(Element(args, 2)));
  return list;
}
