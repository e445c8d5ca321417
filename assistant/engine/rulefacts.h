// Facts as rules: the lookups that the type, attribute and definition code
// share. A fact is a live rule of a fixed shape; a newer rule of the same
// shape overrides an older one without deleting it.
#pragma once

#include <initializer_list>

#include "assistant/engine/rule.h"
#include "assistant/engine/rulestore.h"

class RCLWorld;

// References on atoms for as long as it lives. An atom that nobody holds
// dies when the last probe rule that named it goes, so a query that probes
// more than once with an atom it was handed holds it first.
// The first few are held in place: the hottest queries hold one to three
// atoms for every object they read.
class HeldAtoms {
 public:
  HeldAtoms(std::initializer_list<RCLAtom*> atoms) {
    for (RCLAtom* a : atoms) {
      if (count == kInPlace) {
        rest.Add(a);
        continue;
      }
      if (a) a->AddRef();
      inPlace[count++] = a;
    }
  }
  // In the order given, as a list releases them.
  ~HeldAtoms() {
    for (int k = 0; k < count; ++k) Release(inPlace[k]);
  }
  HeldAtoms(const HeldAtoms&) = delete;
  HeldAtoms& operator=(const HeldAtoms&) = delete;

 private:
  static constexpr int kInPlace = 4;
  RCLAtom* inPlace[kInPlace];
  int count = 0;
  RAtomList rest;
};

// The newest live rule with this head (any head when null), exactly this
// body and this outcome (any when null); *count, when asked, counts them.
RCLRule* NewestFact(RCLWorld* world, RCLAtom* head, const RAtomList& body, RCLAtom* outcome,
                    int* count = nullptr);
RCLRule* NewestFact(RCLWorld* world, RCLAtom* head, std::initializer_list<RCLAtom*> body,
                    RCLAtom* outcome, int* count = nullptr);

// The atom of a rule's auxiliary tree; null without one.
RCLAtom* AuxAtom(const RCLRule* rule);

// Visits the live rules of one head in head-index order while visit(rule)
// returns true.
template <typename Visit>
void ForEachOfHead(const RuleStore* store, RCLAtom* head, Visit visit) {
  const RCLRule probe(head, RAtomList(), nullptr);
  RuleStore::WalkFrom(store->headAndBody, &probe,
                      [&](RCLRule* r) { return r->head == head && visit(r); });
}

// Visits the live rules of exactly this body, any head, while visit(rule)
// returns true.
template <typename Visit>
void ForEachWithBody(const RuleStore* store, const RAtomList& body, Visit visit) {
  const RCLRule probe(nullptr, body, nullptr);
  RuleStore::WalkFrom(store->bodies, &probe,
                      [&](RCLRule* r) { return RuleWordComp(&probe, r) == 0 && visit(r); });
}

// Gives a value atom its number and integer field (each only when given).
// Atoms are shared, so an atom somebody holds keeps values it already has
// (a console line says so): a statement cannot change what the number 1
// or a named colour means to everyone else.
void GiveAtomValues(RCLAtom* atom, const double* number, const int64_t* integer);

// The body of an attribute's reading rule for a type: "the value of T ' s"
// and the attribute's words (none for a null attribute rule).
void AttributeReaderBody(RCLWorld* world, RCLAtom* type, const RCLRule* attribute, RAtomList& out);
