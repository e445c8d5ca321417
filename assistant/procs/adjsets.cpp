// Sets of all objects of a kind, and the noun phrases that filter them.
#include "assistant/engine/rulefacts.h"
#include "assistant/engine/rulestore.h"
#include "assistant/engine/stock.h"
#include "assistant/procs/adjectives.h"
#include "assistant/procs/adjectives_pvt.h"
#include "assistant/procs/contract.h"
#include "assistant/procs/references.h"
#include "assistant/procs/ruleargs.h"

bool PluralKindWord(RCLWorld* w, RCLAtom* noun, RString& out) {
  if (!noun) return false;
  RCLAtom* type = w->IntoNonTerm(noun);
  const HeldAtoms held{type};
  RCLAtom* plural = w->MetaPluralOf(type);
  if (!plural) return false;
  w->PlainName(plural, out);
  return true;
}

RCLAtom* RuleItem(const RCLRule* rule, int index) {
  return rule && index >= 0 && index < rule->body.Count() ? rule->body[index] : nullptr;
}

RCLXTree* RCLWorld::AllWhatevers(const char* kind, RCLStuff* stuff) {
  RAtomList body;
  body.Add(NewWord("all"));
  body.Add(NewWord(kind ? kind : ""));
  const RCLRule probe(nullptr, body, nullptr);
  RCLRule* rule = rules->FindByExample(&probe);
  if (!rule) return new RCLXTree("can't find the 'all whatevers' rule");
  auto* call = new RCLXTree(kXRuleCall, rule->name);
  for (int k = 0; k < body.Count(); ++k) call->Append(new RCLXTree(kXTerminal, body[k]));
  RCLXTree* set = nullptr;
  {
    const FreshResolverScope scope(this);
    set = RCLXTree::Eval(call, stuff, this);
  }
  RCLXTree::Release(call);
  return set;
}

namespace {

// How a member reads its call.
struct NounPhrase {
  int noun;               // the noun's child
  bool nounWithoutStuff;  // the noun is evaluated with no candidates
  const char* noPlural;   // null: the noun's word as it is; else the plural's error
  int inner;              // the adjective applied first, or -1
  int outer;              // the adjective applied last
};

// An ordinal adjective alone ("the second"), through the adjectives that
// pass it on.
bool OrdinalAlone(RCLWorld* w, const RCLXTree* adjective) {
  const RCLAtom* ordinal = w->FindProc("AJordin", 0);
  for (const RCLXTree* t = adjective; t && t->Type() == kXRuleCall && t->Atom(); t = t->Child(0)) {
    const RCLRule* r = w->rules->FindRule(t->Atom());
    if (!r) return false;
    if (r->outcome == ordinal) return true;
    const bool passes = r->outcome == Stock(kStockAJpass1) || r->outcome == Stock(kStockLLarg1);
    if (!passes || t->Count() != 1) return false;
  }
  return false;
}

// All objects of the kind the adjectives choose from; an ordinal alone
// counts what an ordinal in digits counts.
RCLXTree* ChosenFrom(const NounPhrase& p, const RCLXTree* call, const RString& kind, RCLStuff* stuff, RCLWorld* w) {
  if (p.inner < 0 && OrdinalAlone(w, ProcArg(call, p.outer))) {
    RCLAtom* plural = w->NewNonTerm(kind.Text() ? kind.Text() : "");
    const HeldAtoms held{plural};
    if (RCLXTree* counted = CountedObjects(w, plural, stuff)) return counted;
  }
  return w->AllWhatevers(kind.Text(), stuff);
}

RCLXTree* OneObject(RCLXTree* found) {
  const int n = found && found->Type() == kXList ? found->Count() : 0;
  RCLXTree* result = n == 1   ? RCLXTree::intClone(found->Child(0))
                     : n == 0 ? new RCLXTree("there aren't any of those")
                              : new RCLXTree("there are more than one of those");
  RCLXTree::Release(found);
  return result;
}

// The objects that the phrase's adjectives leave of all objects of the
// noun's kind; the stuff goes to the noun (unless the phrase says not)
// and to the set's rule.
RCLXTree* Filter(const NounPhrase& p, const RCLXTree* call, RCLStuff* stuff, RCLWorld* w) {
  RCLStuff none;
  RCLXTree* noun = RCLXTree::Eval(ProcArg(call, p.noun), p.nounWithoutStuff ? &none : stuff, w);
  if (noun && noun->IsStop()) return noun;
  RString kind;
  RCLAtom* word = noun ? noun->Atom() : nullptr;
  if (!p.noPlural) {
    kind = word ? word->Text() : "";
  } else if (!PluralKindWord(w, word, kind)) {
    RCLXTree::Release(noun);
    return new RCLXTree(p.noPlural);
  }
  RCLXTree::Release(noun);
  RCLXTree* set = ChosenFrom(p, call, kind, stuff, w);
  if (set && set->IsStop()) return set;
  if (p.inner >= 0) {
    RCLXTree* narrowed = EvalWith(ProcArg(call, p.inner), set, w);
    RCLXTree::Release(set);
    if (narrowed && narrowed->IsStop()) return narrowed;
    set = narrowed;
  }
  RCLXTree* result = EvalWith(ProcArg(call, p.outer), set, w);
  RCLXTree::Release(set);
  return result;
}

RCLXTree* Single(const NounPhrase& p, const RCLXTree* call, RCLStuff* stuff, RCLWorld* w) {
  RCLXTree* found = Filter(p, call, stuff, w);
  if (found && found->IsStop()) return found;
  return OneObject(found);
}

}  // namespace

RCLXTree* MetaAdj1(RCLRule*, RCLXTree* call, RCLStuff* stuff, RCLWorld* w) {
  return Single({1, false, "can't find the plural form", -1, 0}, call, stuff, w);
}
RCLXTree* MetaAdj2(RCLRule*, RCLXTree* call, RCLStuff* stuff, RCLWorld* w) {
  return Filter({1, false, nullptr, -1, 0}, call, stuff, w);
}
RCLXTree* MetaAdj3(RCLRule*, RCLXTree* call, RCLStuff* stuff, RCLWorld* w) {
  return Single({0, true, "can't find plural form", -1, 1}, call, stuff, w);
}
RCLXTree* MetaAdj4(RCLRule*, RCLXTree* call, RCLStuff* stuff, RCLWorld* w) {
  return Filter({0, false, nullptr, -1, 1}, call, stuff, w);
}
RCLXTree* MetaAdj5(RCLRule*, RCLXTree* call, RCLStuff* stuff, RCLWorld* w) {
  return Single({1, true, "can't find plural form", 2, 0}, call, stuff, w);
}
RCLXTree* MetaAdj6(RCLRule*, RCLXTree* call, RCLStuff* stuff, RCLWorld* w) {
  return Filter({1, false, nullptr, 2, 0}, call, stuff, w);
}

int MetaAdjPC(RCLRule* rule, RCLXTree* node, RCLWorld* w) {
  if (!rule || !node) return 1;
  RCLAtom* adjectiveItem = KnownNonTerm(w, "compoundadjective");
  const RCLXTree *adjective = nullptr, *noun = nullptr;
  bool plural = false;
  for (int k = 0; k < rule->body.Count() && k < node->Count(); ++k) {
    RCLAtom* item = rule->body[k];
    if (adjectiveItem && item == adjectiveItem) adjective = node->Child(k);
    const bool pluralNoun = item == Stock(kStockNtMetaObjectsName);
    if (pluralNoun || item == Stock(kStockNtMetaObjectName)) noun = node->Child(k);
    plural = plural || pluralNoun;
  }
  // Only a noun written as a plain word passed through can be checked.
  if (!adjective || !noun || noun->Type() != kXRuleCall || !noun->Atom()) return 1;
  const RCLRule* passing = w->rules->FindRule(noun->Atom());
  if (!passing || passing->outcome != Stock(kStockLLarg1)) return 1;
  const RCLXTree* word = noun->Count() > 0 ? noun->Child(0) : nullptr;
  if (!IsValueWithAtom(word)) return 1;
  RCLAtom* type = w->NewNonTerm(word->Atom()->Text());
  const HeldAtoms held{type};
  if (plural) type = w->MetaSingularOf(type);
  if (!type) return 1;
  return w->NamedMetaAdjValuesOK(adjective, type) ? 1 : 0;
}
