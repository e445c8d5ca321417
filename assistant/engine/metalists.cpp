/*
 * Builds new lists out of copies, so the arguments stay as they were, and works out the type of
 * the node that holds each list. The preconditions start from the types of the first or last
 * element; where two types must be joined they go through the singular forms to a plural that
 * covers both. When no type is found the node keeps the one it had. Union and difference compare
 * and rebuild atoms only, while the other procedures copy whole elements.
 */
#include "assistant/engine/metalists.h"

#include "assistant/engine/stock.h"
#include "assistant/engine/world.h"
#include "assistant/engine/xtree.h"
#include "assistant/procs/contract.h"
#include "assistant/procs/procargs.h"

namespace {

bool IsNothing(const RCLXTree* t) { return !t || t->Atom() == Stock(kStockNothing); }

RCLXTree* ListOf(const RCLXTree* element) {
  auto* list = new RCLXTree(kXList);
  if (!IsNothing(element)) list->Append(RCLXTree::intClone(element));
  return list;
}

bool HasAtom(const RCLXTree* list, const RCLAtom* atom) {
  for (int k = 0; list && k < list->Count(); ++k)
    if (list->Child(k) && list->Child(k)->Atom() == atom) return true;
  return false;
}

RCLAtom* NonTermOf(const RCLXTree* t) { return t ? t->NonTerm() : nullptr; }
RCLAtom* FirstType(const RCLXTree* node) { return NonTermOf(ProcArg(node, 0)); }
RCLAtom* LastType(const RCLXTree* node) { return NonTermOf(LastArg(node)); }

// Null means no type was worked out and the node keeps its own, which lets callers pass lookup
// results unchecked.
void TypeAs(RCLXTree* node, RCLAtom* type) {
  if (type) node->SetNonTerm(type);
}

// The plural of the nearest common type of two singular types, or null.
RCLAtom* CommonPlural(RCLWorld* world, RCLAtom* a, RCLAtom* b) {
  return world->MetaPluralOf(world->MetaInCommon(a, b));
}

}  // namespace

RCLXTree* MetaObL1(RCLRule*, RCLXTree* args, RCLStuff*, RCLWorld*) {
  return ListOf(ProcArg(args, 0));
}
RCLXTree* MetaObL3(RCLRule*, RCLXTree* args, RCLStuff*, RCLWorld*) { return ListOf(LastArg(args)); }

RCLXTree* MetaObL2(RCLRule*, RCLXTree* args, RCLStuff*, RCLWorld*) {
  const RCLXTree* list = ProcArg(args, 0);
  // With two elements the new item is at index 1; with three the middle one is skipped and index 2
  // is taken.
  const RCLXTree* element = ProcArg(args, args->Count() < 3 ? 1 : 2);
  if (!list) return IsNothing(element) ? nullptr : ListOf(element);
  RCLXTree* out = RCLXTree::intClone(list);
  if (!IsNothing(element)) out->Append(RCLXTree::intClone(element));
  return out;
}

RCLXTree* MetaCat(RCLRule*, RCLXTree* args, RCLStuff*, RCLWorld*) {
  auto* out = new RCLXTree(kXList);
  for (const RCLXTree* from : {ProcArg(args, 0), ProcArg(args, 2)})
    for (int k = 0; from && k < from->Count(); ++k) {
      const RCLXTree* c = from->Child(k);
      // Checked against the output, not the other list, so repeats inside one list go too: x, y
      // joined with y, z, y gives x, y, z.
      if (c && !HasAtom(out, c->Atom())) out->Append(new RCLXTree(kXTerminal, c->Atom()));
    }
  return out;
}

RCLXTree* MetaExc(RCLRule*, RCLXTree* args, RCLStuff*, RCLWorld*) {
  const RCLXTree* a = ProcArg(args, 0);
  const RCLXTree* b = ProcArg(args, 2);
  auto* out = new RCLXTree(kXList);
  for (int k = 0; a && k < a->Count(); ++k) {
    const RCLXTree* c = a->Child(k);
    // Only the second list is searched, so repeats in the first stay: x, y, x less y gives x, x.
    if (c && !HasAtom(b, c->Atom())) out->Append(new RCLXTree(kXTerminal, c->Atom()));
  }
  return out;
}

RCLXTree* MetaValCat(RCLRule*, RCLXTree* args, RCLStuff*, RCLWorld*) {
  const RCLXTree* first = ProcArg(args, 0);
  const RCLXTree* last = args->Count() > 1 ? LastArg(args) : nullptr;
  if (!first) return RCLXTree::intClone(last);
  RCLXTree* out = RCLXTree::intClone(first);
  // A lone value is wrapped first so that later items are added beside it, not below it: x with
  // the list y, z gives x, y, z.
  if (out->Type() == kXTerminal) {
    auto* list = new RCLXTree(kXList);
    list->Append(out);
    out = list;
  }
  if (!last) return out;
  if (last->Type() == kXTerminal) out->Append(RCLXTree::intClone(last));
  if (last->Type() == kXList)
    for (int k = 0; k < last->Count(); ++k) out->Append(RCLXTree::intClone(last->Child(k)));
  return out;
}

int MetaObL1PC(RCLRule*, RCLXTree* node, RCLWorld* world) {
  if (RCLAtom* t = FirstType(node)) TypeAs(node, world->MetaPluralOf(t));
  return 1;
}

int MetaObL3PC(RCLRule*, RCLXTree* node, RCLWorld* world) {
  if (RCLAtom* t = LastType(node)) TypeAs(node, world->MetaPluralOf(t));
  return 1;
}

int MetaObL2PC(RCLRule*, RCLXTree* node, RCLWorld* world) {
  RCLAtom* listType = FirstType(node);
  RCLAtom* elementType = LastType(node);
  RCLAtom* singular = listType ? world->MetaSingularOf(listType) : nullptr;
  if (!singular) return 1;
  // An element of the list's own singular keeps the list type without a search; otherwise the type
  // widens to the plural of the nearest common one.
  if (elementType == singular)
    TypeAs(node, listType);
  else
    TypeAs(node, CommonPlural(world, singular, elementType));
  return 1;
}

int MetaCatPC(RCLRule*, RCLXTree* node, RCLWorld* world) {
  RCLAtom* a = FirstType(node);
  RCLAtom* b = LastType(node);
  if (a == b) {
    TypeAs(node, a);
    return 1;
  }
  RCLAtom* sa = a ? world->MetaSingularOf(a) : nullptr;
  RCLAtom* sb = b ? world->MetaSingularOf(b) : nullptr;
  if (sa && sb) TypeAs(node, CommonPlural(world, sa, sb));
  return 1;
}

int MetaExcPC(RCLRule*, RCLXTree* node, RCLWorld*) {
  TypeAs(node, FirstType(node));
  return 1;
}

int MetaValCatPC(RCLRule*, RCLXTree* node, RCLWorld* world) {
  RCLAtom* f = FirstType(node);
  RCLAtom* l = LastType(node);
  RCLAtom* sf = f ? world->MetaSingularOf(f) : nullptr;
  RCLAtom* sl = l ? world->MetaSingularOf(l) : nullptr;
  // A list type counts by its singular and a single value by its own type, so a list and a value
  // can be compared. A common type without a plural is used as it is.
  RCLAtom* common = world->MetaInCommon(sf ? sf : f, sl ? sl : l);
  RCLAtom* plural = world->MetaPluralOf(common);
  TypeAs(node, plural ? plural : common);
  return 1;
}
