// Adjective tests by attribute value and comparison, the yes-or-no
// comparisons of two values, and the combinators of adjectives.
#include <algorithm>
#include <cstring>
#include <optional>
#include <utility>
#include <vector>

#include "assistant/engine/stock.h"
#include "assistant/procs/adjectives.h"
#include "assistant/procs/adjectives_pvt.h"
#include "assistant/procs/contract.h"
#include "assistant/procs/metaattrs.h"
#include "assistant/procs/procargs.h"
#include "assistant/procs/ruleargs.h"

namespace {

constexpr const char* kBadValue = "bad adjective test value";
constexpr const char* kBadList = "bad adjective test list";
constexpr const char* kBadRule = "bad rule";

// The comparison a rule's words ask for, read from items 1 on; the item
// that is the given nonterminal marks where the other value stands.
struct Comparison {
  bool greater = false, less = false, negated = false, orEqual = false;
  int valueAt = -1;
};

bool IsOneOf(const char* text, std::initializer_list<const char*> words) {
  for (const char* w : words)
    if (std::strcmp(text, w) == 0) return true;
  return false;
}

Comparison ReadComparison(const RCLRule* rule, const RCLAtom* valueItem) {
  Comparison c;
  for (int k = 1; rule && k < rule->body.Count(); ++k) {
    const RCLAtom* item = rule->body[k];
    if (!item) continue;
    if (valueItem && item == valueItem) {
      c.valueAt = k;
      continue;
    }
    const char* t = item->Text();
    c.greater = c.greater || IsOneOf(t, {"greater", "larger", "more", "over"});
    c.less = c.less || IsOneOf(t, {"smaller", "under", "less"});
    c.negated = c.negated || IsOneOf(t, {"not", "isn"});
    c.orEqual = c.orEqual || IsOneOf(t, {"or"});
  }
  return c;
}

// MetaCmp's code of the comparison; -1 for greater and less together.
int CompareCode(const Comparison& c) {
  if (c.greater && c.less) return -1;
  if (c.greater) return c.negated ? (c.orEqual ? 2 : 3) : (c.orEqual ? 5 : 4);
  if (c.less) return c.negated ? (c.orEqual ? 4 : 5) : (c.orEqual ? 3 : 2);
  return c.negated ? 1 : 0;
}

// The value a test compares with, when the stuff holds candidates: null
// with *value set, or the error that ends the test.
RCLXTree* TestValue(const RCLXTree* child, RCLStuff* stuff, RCLWorld* w, RCLXTree** value) {
  *value = RCLXTree::Eval(child, stuff, w);
  if (*value && (*value)->IsStop()) return std::exchange(*value, nullptr);
  const char* error = !IsValueWithAtom(*value) ? kBadValue
                      : !CandidateList(stuff)  ? kBadList
                                               : nullptr;
  if (!error) return nullptr;
  RCLXTree::Release(std::exchange(*value, nullptr));
  return new RCLXTree(error);
}

// The candidates for which the object's value of the attribute taking the
// value's kind equals it (keep "yes") or not (keep "no").
RCLXTree* ByValue(const RCLXTree* valueChild, RCLAtom* keep, RCLStuff* stuff, RCLWorld* w) {
  RCLXTree* value = nullptr;
  if (RCLXTree* failed = TestValue(valueChild, stuff, w, &value)) return failed;
  const RCLXTree* candidates = CandidateList(stuff);
  auto* kept = new RCLXTree(kXList);
  RCLXTree* failure = nullptr;
  // The attribute taking the value's kind depends on the object's kind
  // alone: found once for each run of one kind (as MetaAdjT finds it), and
  // its reading kept while the attribute stays.
  RCLAtom* lastKind = nullptr;
  RAtomList held;
  std::optional<AttributeReading> reading;
  for (int k = 0; k < candidates->Count() && !failure; ++k) {
    candidates->PrefetchAhead(k);
    const RCLXTree* c = candidates->Child(k);
    if (!c || !c->Atom()) continue;
    if (k == 0 || c->Atom()->Kind() != lastKind) {
      lastKind = c->Atom()->Kind();
      held.SetTo(lastKind ? w->IntoNonTerm(lastKind) : nullptr);
      RCLAtom* attribute = w->MetaCAtrNTV(held[0], value->Atom());
      held.Add(attribute);
      if (!attribute) reading.reset();
      else if (!reading || reading->Attribute() != attribute) reading.emplace(w, attribute);
    }
    RCLXTree* answer = reading ? reading->Compare(c->Atom(), value->Atom(), 0) : nullptr;
    if (!answer) {
      const RCLAtom* kind = value->Atom()->Kind();
      RString text;
      text.Printf("%s doesn't have an attribute with %s values", c->Atom()->Text(),
                  kind ? kind->Text() : "");
      failure = new RCLXTree(text.Text());
    } else if (answer->Type() == kXError) {
      failure = answer;
      answer = nullptr;
    } else if (answer->Type() == kXTerminal && answer->Atom() == keep) {
      kept->Append(RCLXTree::intClone(c));
    }
    RCLXTree::Release(answer);
  }
  RCLXTree::Release(value);
  if (!failure) return kept;
  RCLXTree::Release(kept);
  return failure;
}

// The first adjective's list as the candidates of the second.
RCLXTree* Chain(int first, int second, const RCLXTree* call, RCLStuff* stuff, RCLWorld* w) {
  RCLXTree* list = RCLXTree::Eval(ProcArg(call, first), stuff, w);
  if (list && list->IsStop()) return list;
  if (!list || list->Type() != kXList) {
    RCLXTree::Release(list);
    return new RCLXTree(kBadList);
  }
  RCLXTree* result = EvalWith(ProcArg(call, second), list, w);
  RCLXTree::Release(list);
  return result;
}

}  // namespace

RCLXTree* AJmval(RCLRule*, RCLXTree* call, RCLStuff* stuff, RCLWorld* w) {
  return ByValue(ProcArg(call, 0), Stock(kStockYes), stuff, w);
}

RCLXTree* AJnmval(RCLRule*, RCLXTree* call, RCLStuff* stuff, RCLWorld* w) {
  return ByValue(LastArg(call), Stock(kStockNo), stuff, w);
}

RCLXTree* AJcmp(RCLRule* rule, RCLXTree* call, RCLStuff* stuff, RCLWorld* w) {
  const Comparison c = ReadComparison(rule, Stock(kStockNtMetaValue));
  const int code = CompareCode(c);
  if (c.valueAt < 0 || code < 0) return new RCLXTree(kBadRule);
  RCLXTree* value = nullptr;
  if (RCLXTree* failed = TestValue(ProcArg(call, c.valueAt), stuff, w, &value)) return failed;
  const RCLXTree* candidates = CandidateList(stuff);
  RCLXTree* attribute = RCLXTree::Eval(ProcArg(call, 0), stuff, w);
  if (!attribute || attribute->IsStop() || !IsValueWithAtom(attribute)) {
    RCLXTree::Release(value);
    if (attribute && attribute->IsStop()) return attribute;
    RCLXTree::Release(attribute);
    return new RCLXTree("bad adjective metaattribute name");
  }
  auto* kept = new RCLXTree(kXList);
  AttributeReading reading(w, attribute->Atom());
  for (int k = 0; k < candidates->Count(); ++k) {
    candidates->PrefetchAhead(k);
    const RCLXTree* o = candidates->Child(k);
    if (!o || !o->Atom()) continue;
    // A candidate whose comparison fails is dropped without a word.
    RCLXTree* answer = reading.Compare(o->Atom(), value->Atom(), code);
    if (answer && answer->Type() == kXTerminal && answer->Atom() == Stock(kStockYes))
      kept->Append(RCLXTree::intClone(o));
    RCLXTree::Release(answer);
  }
  RCLXTree::Release(value);
  RCLXTree::Release(attribute);
  return kept;
}

// "A is B" has three items, "A is not B" four.
RCLXTree* BLcmp1(RCLRule*, RCLXTree* call, RCLStuff*, RCLWorld* w) {
  const RCLXTree* last = LastArg(call);
  return w->MetaCmp(ArgAtom(call, 0), last ? last->Atom() : nullptr, call->Count() >= 4 ? 1 : 0);
}

RCLXTree* BLcmp2(RCLRule* rule, RCLXTree* call, RCLStuff*, RCLWorld* w) {
  const Comparison c = ReadComparison(rule, KnownNonTerm(w, "number"));
  // Equality is BLcmp1's.
  if (c.valueAt < 0 || (c.greater == c.less)) return new RCLXTree(kBadRule);
  return w->MetaCmp(ArgAtom(call, 0), ArgAtom(call, c.valueAt), CompareCode(c));
}

RCLXTree* AJandSC(RCLRule*, RCLXTree* call, RCLStuff* stuff, RCLWorld* w) {
  return Chain(1, 0, call, stuff, w);
}

RCLXTree* AJandCC(RCLRule*, RCLXTree* call, RCLStuff* stuff, RCLWorld* w) {
  return Chain(0, 2, call, stuff, w);
}

// Both adjectives see the same candidates; what the second adds that the
// first did not keep follows the first's objects. A side that yields
// nothing keeps nothing.
RCLXTree* AJorCC(RCLRule*, RCLXTree* call, RCLStuff* stuff, RCLWorld* w) {
  RCLXTree* first = RCLXTree::Eval(ProcArg(call, 0), stuff, w);
  if (first && first->IsStop()) return first;
  if (!first) first = new RCLXTree(kXList);
  if (first->Type() != kXList) {
    RCLXTree::Release(first);
    return new RCLXTree(kBadList);
  }
  std::vector<RCLAtom*> seen;
  for (int k = 0; k < first->Count(); ++k)
    if (IsValueWithAtom(first->Child(k))) seen.push_back(first->Child(k)->Atom());
  std::sort(seen.begin(), seen.end());
  RCLXTree* second = RCLXTree::Eval(ProcArg(call, 2), stuff, w);
  if (second && second->IsStop()) {
    RCLXTree::Release(first);
    return second;
  }
  for (int k = 0; second && k < second->Count(); ++k) {
    const RCLXTree* c = second->Child(k);
    if (IsValueWithAtom(c) && std::binary_search(seen.begin(), seen.end(), c->Atom())) continue;
    first->Append(RCLXTree::intClone(c));
  }
  RCLXTree::Release(second);
  return first;
}

RCLXTree* AJpass1(RCLRule*, RCLXTree* call, RCLStuff* stuff, RCLWorld* w) {
  return RCLXTree::Eval(ProcArg(call, 0), stuff, w);
}
RCLXTree* AJpass2(RCLRule*, RCLXTree* call, RCLStuff* stuff, RCLWorld* w) {
  return RCLXTree::Eval(ProcArg(call, 1), stuff, w);
}
RCLXTree* AJpass3(RCLRule*, RCLXTree* call, RCLStuff* stuff, RCLWorld* w) {
  return RCLXTree::Eval(ProcArg(call, 2), stuff, w);
}
