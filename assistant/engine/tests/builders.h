// Small tree and rule builders shared by the engine's tests.
#pragma once

#include <initializer_list>

#include "assistant/engine/rule.h"
#include "assistant/engine/stock.h"
#include "assistant/engine/world.h"
#include "assistant/engine/xtree.h"

inline RCLXTree* Leaf(RCLAtom* atom) { return new RCLXTree(kXTerminal, atom); }

inline RCLXTree* Node(uint32_t type, RCLAtom* atom, std::initializer_list<RCLXTree*> children = {}) {
  auto* n = new RCLXTree(type, atom);
  for (RCLXTree* c : children) n->Append(c);
  return n;
}

// A test's references on the atoms it reuses: an atom without references
// dies with the last tree that names it. Declare it after the world.
class Keeper {
 public:
  RCLAtom* operator()(RCLAtom* atom) {
    held.Add(atom);
    return atom;
  }

 private:
  RAtomList held;
};

// A procedure atom of the world with the given function, kept.
inline RCLAtom* Proc(RCLWorld& w, Keeper& keep, const char* name, RCLProc fn) {
  RCLAtom* a = keep(w.FindProc(name, 1));
  a->proc = fn;
  return a;
}

// A rule of head _thing with a body of words, named "rule<n>" when n ≥ 0.
inline RCLRule* MakeRule(RCLWorld& w, int n, std::initializer_list<const char*> words, RCLAtom* outcome = nullptr,
                         const char* head = "thing") {
  RAtomList body;
  for (const char* word : words) body.Add(w.NewWord(word));
  auto* r = new RCLRule(w.NewNonTerm(head), body, outcome);
  if (n >= 0) {
    RString name;
    name.Printf("rule%d", n);
    r->SetRuleName(w.NewAtom(name, Stock(kStockRule)), 0);
  }
  return r;
}

// A rule named by any text.
inline RCLRule* NamedRule(RCLWorld& w, const char* name, std::initializer_list<const char*> words,
                          RCLAtom* outcome = nullptr) {
  RCLRule* r = MakeRule(w, -1, words, outcome);
  r->SetRuleName(w.NewAtom(name, Stock(kStockRule)), 0);
  return r;
}
