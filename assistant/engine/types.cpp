// The type hierarchy and word forms: which types are meta-object types,
// their parents, plurals and singulars and their named values, all read
// from the rules that state them.
#include <cstring>

#include "assistant/engine/rulefacts.h"
#include "assistant/engine/stock.h"
#include "assistant/engine/world.h"
#include "assistant/engine/xtree.h"

namespace {

// The auxiliary atom of the newest rule "_nonterminal := first second of T"
// read by "LLgetval".
RCLAtom* WordFormFact(RCLWorld* w, RCLAtom* first, const char* second, RCLAtom* type) {
  if (!type) return nullptr;
  return AuxAtom(NewestFact(w, Stock(kStockNtNonterminal),
                            {first, w->NewWord(second), Stock(kStockOf), type},
                            Stock(kStockLLgetval)));
}

bool Contains(const RAtomList& list, const RCLAtom* atom) {
  for (int k = 0; k < list.Count(); ++k)
    if (list[k] == atom) return true;
  return false;
}

}  // namespace

int RCLWorld::IsMetaObjectNT(RCLAtom* type) {
  if (!type) return 0;
  // Held first also when the answer is kept: an atom nobody holds dies here.
  const HeldAtoms held{type};
  auto& memo = metaObjectMemo;
  if (memo.answer >= 0 && memo.type == type && memo.generation == rules->generation)
    return memo.answer;
  int answer = 0;
  if (rules->FindTrivialRule(Stock(kStockNtMetaObject), type, Stock(kStockLLarg1)))
    answer = 1;
  else if (rules->FindTrivialRule(Stock(kStockNtMetaObjects), type, Stock(kStockLLarg1)))
    answer = 2;
  memo = {type, rules->generation, answer};
  return answer;
}

RCLAtom* RCLWorld::MetaParentNT(RCLAtom* type) {
  return WordFormFact(this, NewWord("parent"), "type", type);
}
RCLAtom* RCLWorld::MetaSingularOf(RCLAtom* type) {
  return WordFormFact(this, Stock(kStockThe), "singular", type);
}
RCLAtom* RCLWorld::MetaPluralOf(RCLAtom* type) {
  return WordFormFact(this, Stock(kStockThe), "plural", type);
}

// Nothing stops the rules from making a type its own ancestor (A the parent
// of B and B of A): the walk ends at a type it has met, which then counts
// as having no parent, so no walk up the types can loop.
void RCLWorld::TypeChain(RCLAtom* type, RAtomList& out) {
  for (RCLAtom* t = type; t && !Contains(out, t); t = MetaParentNT(t)) out.Add(t);
}

bool RCLWorld::IsTypeOrAncestor(RCLAtom* type, RCLAtom* ancestor) {
  RAtomList chain;
  TypeChain(type, chain);
  return ancestor && Contains(chain, ancestor);
}

bool RCLWorld::MetaFreePass(RCLAtom* type, RCLAtom* required) {
  return required == Stock(kStockNtMetaObject) || IsTypeOrAncestor(type, required);
}

RCLAtom* RCLWorld::MetaInCommon(RCLAtom* a, RCLAtom* b) {
  RAtomList chainA, chainB;
  TypeChain(a, chainA);
  TypeChain(b, chainB);
  RCLAtom* common = Stock(kStockNtMetaObject);
  // Both chains end at their roots: walk back from there while they agree.
  for (int i = chainA.Count() - 1, j = chainB.Count() - 1;
       i >= 0 && j >= 0 && chainA[i] == chainB[j]; --i, --j)
    common = chainA[i];
  return common;
}

int RCLWorld::IsNamedMetaValue(RCLAtom* type) {
  if (!type) return 0;
  const RCLRule* r =
      rules->FindTrivialRule(NewNonTerm("namedmetavalue"), type, Stock(kStockLLarg1));
  if (!r) return 0;
  return r->HasMark(Stock(kStockNamedString)) ? 2 : 1;
}

namespace {

// The newest naming rule of the kind's type whose value passes the test.
template <typename Matches>
RCLRule* NewestNaming(RCLWorld* w, RCLAtom* kind, Matches matches) {
  if (!kind) return nullptr;
  RCLRule* best = nullptr;
  ForEachOfHead(w->rules, w->IntoNonTerm(kind), [&](RCLRule* r) {
    RCLAtom* value = AuxAtom(r);
    if (r->outcome == Stock(kStockLLgetnmv) && value && matches(value) &&
        (!best || r->stamp > best->stamp))
      best = r;
    return true;
  });
  return best;
}

}  // namespace

// Several names of one value: the newest is found, so a value says the name
// it was given last, the same on every run (the head index orders rules of
// one head by their atoms' addresses).
RCLRule* RCLWorld::FindNamedMetaValue(RCLAtom* kind, double number) {
  return NewestNaming(this, kind, [number](const RCLAtom* v) { return v->number == number; });
}

RCLRule* RCLWorld::FindNamedMetaValue(RCLAtom* kind, const char* text) {
  return NewestNaming(
      this, kind, [text](const RCLAtom* v) { return text && std::strcmp(v->Text(), text) == 0; });
}
