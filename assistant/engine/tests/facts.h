// Facts filed as rules through the world, for the tests of types,
// attributes, definitions and rule writing.
#pragma once

#include <initializer_list>

#include "assistant/engine/rulestore.h"
#include "assistant/engine/tests/builders.h"

// head := body read by the named procedure, with an atom leaf as its
// auxiliary tree when aux is given.
inline RCLRule* Fact(RCLWorld& w, RCLAtom* head, std::initializer_list<RCLAtom*> body,
                     const char* proc, RCLAtom* aux = nullptr) {
  RAtomList list;
  for (RCLAtom* a : body) list.Add(a);
  RCLRule* r = w.NewRule(head, list, proc ? w.FindProc(proc, 1) : nullptr);
  if (aux) r->SetAuxiliary(Leaf(aux));
  return r;
}

// "the parent type of child is parent".
inline RCLRule* ParentFact(RCLWorld& w, RCLAtom* child, RCLAtom* parent) {
  return Fact(w, Stock(kStockNtNonterminal),
              {w.NewWord("parent"), w.NewWord("type"), Stock(kStockOf), child}, "LLgetval", parent);
}

// Runs a procedure of the table over evaluated arguments, one leaf per
// atom (null for a missing element).
inline RCLXTree* CallProc(RCLWorld& w, const char* name, std::initializer_list<RCLXTree*> args) {
  RCLAtom* proc = w.FindProc(name, 0);
  RCLXTree* list = Node(kXList, proc);
  for (RCLXTree* a : args) list->Append(a);
  RCLXTree* v = proc->proc(nullptr, list, nullptr, &w);
  RCLXTree::Release(list);
  return v;
}
