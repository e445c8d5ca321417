// Adjectives defined by the user: "call a tracker good when its error is
// less than 1" (a condition) and "call trackers golden if they are solved
// and valid" (an adjective expression, the kind named twice).
#include <initializer_list>

#include "assistant/engine/rulestore.h"
#include "assistant/engine/stock.h"
#include "assistant/procs/adjectives.h"
#include "assistant/procs/adjectives_pvt.h"

namespace {

RCLXTree* Fail(const char* text) { return new RCLXTree(text); }

// The children of the call evaluated in order; the first error stops and
// is handed back in *failure with everything else released.
bool EvalChildren(const RCLXTree* call, std::initializer_list<int> positions, RCLStuff* stuff, RCLWorld* world,
                  RCLXTree** out, RCLXTree** failure) {
  int k = 0;
  for (int at : positions) {
    out[k] = RCLXTree::Eval(at < call->Count() ? call->Child(at) : nullptr, stuff, world);
    if (out[k] && out[k]->Type() == kXError) {
      *failure = out[k];
      for (int j = 0; j < k; ++j) RCLXTree::Release(out[j]);
      return false;
    }
    ++k;
  }
  return true;
}

// The new "simpleadjective" rule of the words, with the kind and the
// unevaluated meaning as its data; a value of its name.
RCLXTree* Define(RCLWorld* world, const RCLXTree* words, const RCLXTree* kind, const RCLXTree* meaning,
                 const char* outcome) {
  RAtomList body;
  for (int k = 0; words && k < words->Count(); ++k) body.Add(words->Child(k) ? words->Child(k)->Atom() : nullptr);
  RCLRule* rule = world->NewRule(world->NewNonTerm("simpleadjective"), body, world->FindProc(outcome, 0));
  auto* data = new RCLXTree(kXList);
  data->Append(new RCLXTree(kXTerminal, kind && kind->Atom() ? world->IntoNonTerm(kind->Atom()) : nullptr));
  data->Append(RCLXTree::intClone(meaning));
  rule->SetAuxiliary(data);
  return new RCLXTree(kXTerminal, rule->name);
}

const RCLXTree* DataChild(const RCLRule* rule, int i) {
  const RCLXTree* data = rule ? rule->auxiliary : nullptr;
  return data && data->Type() == kXList && i < data->Count() ? data->Child(i) : nullptr;
}

}  // namespace

RCLXTree* AJdefcond(RCLRule* rule, RCLXTree* call, RCLStuff* stuff, RCLWorld* world) {
  // "call a tracker good when ..." names the kind before the new words.
  const bool kindFirst = rule && rule->body.Count() > 2 && rule->body[2] == Stock(kStockNtMetaObjectName);
  const int wordsAt = kindFirst ? 3 : 2;
  const int kindAt = kindFirst ? 2 : 3;
  RCLXTree* got[2] = {};
  RCLXTree* failure = nullptr;
  if (!EvalChildren(call, {wordsAt, kindAt}, stuff, world, got, &failure)) return failure;
  RCLXTree* result = Define(world, got[0], got[1], call->Count() > 5 ? call->Child(5) : nullptr, "AJmncond");
  for (RCLXTree* t : got) RCLXTree::Release(t);
  return result;
}

RCLXTree* AJdefcadj(RCLRule*, RCLXTree* call, RCLStuff* stuff, RCLWorld* world) {
  RCLXTree* got[3] = {};
  RCLXTree* failure = nullptr;
  if (!EvalChildren(call, {2, 3, 6}, stuff, world, got, &failure)) return failure;
  const RCLAtom* first = got[1] ? got[1]->Atom() : nullptr;
  const RCLAtom* second = got[2] ? got[2]->Atom() : nullptr;
  RCLXTree* result = first != second ? Fail("must be the same metaobjectname in both spots")
                                     : Define(world, got[0], got[1], call->Count() > 7 ? call->Child(7) : nullptr,
                                              "AJmncadj");
  for (RCLXTree* t : got) RCLXTree::Release(t);
  return result;
}

// Each candidate in turn is the kind's meaning in a resolver of its own
// while the condition runs; the caller's resolver stays as it was.
RCLXTree* AJmncond(RCLRule* rule, RCLXTree*, RCLStuff* stuff, RCLWorld* world) {
  const RCLXTree* kindNode = DataChild(rule, 0);
  RCLAtom* kind = kindNode ? kindNode->Atom() : nullptr;
  const RCLXTree* condition = DataChild(rule, 1);
  if (!kind) return Fail("bad adjective test list");
  const RuleStore& r = *world->rules;
  const int meta = r.FindTrivialRule(Stock(kStockNtMetaObject), kind, Stock(kStockLLarg1))    ? 1
                   : r.FindTrivialRule(Stock(kStockNtMetaObjects), kind, Stock(kStockLLarg1)) ? 2
                                                                                              : 0;
  RCLXTree* candidates = CandidateList(stuff);
  if (!candidates) return Fail("bad adjective test list");
  // The stored condition stays as it was defined: a call may change what
  // it evaluates.
  RCLXTree* test = RCLXTree::intClone(condition);
  auto* kept = new RCLXTree(kXList);
  for (int k = 0; k < candidates->Count(); ++k) {
    const RCLXTree* candidate = candidates->Child(k);
    RCLXTree* answer;
    {
      const FreshResolverScope scope(world);
      world->resolver->AddInterp(kind, RCLXTree::intClone(candidate), kInterpOrdinal, meta);
      answer = EvalWith(test, nullptr, world);
    }
    if (!answer || answer->Type() == kXError) {
      RCLXTree::Release(kept);
      RCLXTree::Release(test);
      return answer ? answer : Fail("condition didn't produce a result");
    }
    if (answer->Type() == kXTerminal && answer->Atom() == Stock(kStockYes)) kept->Append(RCLXTree::intClone(candidate));
    RCLXTree::Release(answer);
  }
  RCLXTree::Release(test);
  return kept;
}

RCLXTree* AJmncadj(RCLRule* rule, RCLXTree*, RCLStuff* stuff, RCLWorld* world) {
  RCLXTree* expression = RCLXTree::intClone(DataChild(rule, 1));
  RCLXTree* result = RCLXTree::Eval(expression, stuff, world);
  RCLXTree::Release(expression);
  return result;
}
