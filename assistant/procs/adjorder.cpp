// Picks by position (the first or last few candidates, the n-th) and by
// the order of an attribute (the best few objects of a kind).
#include <cmath>
#include <cstdint>
#include <vector>

#include "assistant/engine/stock.h"
#include "assistant/procs/adjectives.h"
#include "assistant/procs/adjectives_pvt.h"
#include "assistant/procs/contract.h"
#include "assistant/procs/metaattrs.h"
#include "assistant/procs/procargs.h"
#include "assistant/procs/ruleargs.h"

namespace {

constexpr const char* kBadList = "bad adjective test list";

// A position or count cut toward zero; false for NaN, the infinities and
// values past 32 bits, which used to be converted blindly.
bool CutWhole(const RCLXTree* arg, int64_t* out) {
  const double v = arg && arg->Atom() ? arg->Atom()->number : 0;
  if (!std::isfinite(v)) return false;
  const double cut = std::trunc(v);
  if (cut < INT32_MIN || cut > INT32_MAX) return false;
  *out = static_cast<int64_t>(cut);
  return true;
}

// Copies of candidates [from, from + n).
RCLXTree* Slice(const RCLXTree* candidates, int64_t from, int64_t n) {
  auto* list = new RCLXTree(kXList);
  for (int64_t k = from; k < from + n; ++k)
    list->Append(RCLXTree::intClone(candidates->Child(static_cast<int>(k))));
  return list;
}

// How many of the candidates AJfirst and AJlast keep: the count (1 without
// one), cut toward zero, within [0, c]. A count past the list, however
// large (infinity too), keeps them all; NaN keeps none.
int64_t KeptCount(const RCLXTree* call, int64_t c) {
  const double n = call->Count() >= 2 ? std::trunc(ArgNumber(ProcArg(call, 1))) : 1;
  if (!(n > 0)) return 0;
  return n >= static_cast<double>(c) ? c : static_cast<int64_t>(n);
}

}  // namespace

RCLXTree* AJfirst(RCLRule*, RCLXTree* call, RCLStuff* stuff, RCLWorld*) {
  const RCLXTree* candidates = CandidateList(stuff);
  if (!candidates) return new RCLXTree(kBadList);
  return Slice(candidates, 0, KeptCount(call, candidates->Count()));
}

RCLXTree* AJlast(RCLRule*, RCLXTree* call, RCLStuff* stuff, RCLWorld*) {
  const RCLXTree* candidates = CandidateList(stuff);
  if (!candidates) return new RCLXTree(kBadList);
  const int64_t n = KeptCount(call, candidates->Count());
  return Slice(candidates, candidates->Count() - n, n);
}

RCLXTree* AJordin(RCLRule*, RCLXTree* call, RCLStuff* stuff, RCLWorld*) {
  const RCLXTree* candidates = CandidateList(stuff);
  if (!candidates) return new RCLXTree(kBadList);
  int64_t k = -1;
  if (!CutWhole(ProcArg(call, 0), &k) || k < 0 || k >= candidates->Count())
    return new RCLXTree("there isn't an nth object like that");
  return Slice(candidates, k, 1);
}

namespace {

// The best objects so far, best first, with the values they were read
// with; both owned.
struct Kept {
  std::vector<RCLXTree*> objects, values;
  ~Kept() {
    for (RCLXTree* t : objects) RCLXTree::Release(t);
    for (RCLXTree* t : values) RCLXTree::Release(t);
  }
};

// The parts of the sort's rule, by their items' nonterminals.
struct SortParts {
  const RCLXTree *cardinal = nullptr, *adjective = nullptr, *phrase = nullptr, *spec = nullptr;
  // The direction and attribute when the rule names them on either side
  // of the noun ("the 3 largest trackers by error") rather than in a
  // sort specification.
  const RCLXTree *direction = nullptr, *attribute = nullptr;
};

// Whether a number read once n are kept cannot be among them: it does not
// beat the last kept one (a number, not NaN). The kept numbers other than
// NaN stay best first, and NaN beats nothing, so it beats none of them;
// most objects of a large set end here, with one comparison.
bool FallsShort(const RCLAtom* value, const Kept& kept, int code, int32_t n) {
  if (kept.values.empty() || static_cast<int64_t>(kept.values.size()) < n) return false;
  const RCLAtom* last = kept.values.back()->Atom();
  const RCLAtom* number = Stock(kStockNumber);
  if (value->Kind() != number || last->Kind() != number || last->number != last->number) return false;
  return code == 4 ? !(value->number > last->number) : !(value->number < last->number);
}

// Reads the object's value and keeps it when it is among the best n; an
// error from the reading or a comparison is the answer (else null). A
// reading that is no single value keeps nothing.
RCLXTree* Consider(const RCLXTree* object, AttributeReading& reading, int code, int32_t n,
                   Kept& kept, RCLWorld* w) {
  if (!IsValueWithAtom(object)) return nullptr;
  RCLXTree* value = reading.Of(object->Atom());
  if (value && value->IsStop()) return value;
  if (!IsValueWithAtom(value)) {
    RCLXTree::Release(value);
    return nullptr;
  }
  if (FallsShort(value->Atom(), kept, code, n)) {
    RCLXTree::Release(value);
    return nullptr;
  }
  size_t at = kept.values.size();
  for (size_t i = 0; i < kept.values.size() && at == kept.values.size(); ++i) {
    RCLXTree* better = w->MetaCmp(value->Atom(), kept.values[i]->Atom(), code);
    if (better && better->IsStop()) {
      RCLXTree::Release(value);
      return better;
    }
    // Only a strictly better value moves ahead: equal values keep the
    // set's order.
    if (better && better->Atom() == Stock(kStockYes)) at = i;
    RCLXTree::Release(better);
  }
  if (at == kept.values.size() && static_cast<int64_t>(kept.values.size()) >= n) {
    RCLXTree::Release(value);
    return nullptr;
  }
  kept.objects.insert(kept.objects.begin() + static_cast<std::ptrdiff_t>(at),
                      RCLXTree::intClone(object));
  kept.values.insert(kept.values.begin() + static_cast<std::ptrdiff_t>(at), value);
  if (static_cast<int64_t>(kept.values.size()) > n) {
    RCLXTree::Release(kept.objects.back());
    RCLXTree::Release(kept.values.back());
    kept.objects.pop_back();
    kept.values.pop_back();
  }
  return nullptr;
}

}  // namespace

// Keeps only the best N while it reads the set: one reading and at most N
// comparisons per object, no sort of the whole set.
RCLXTree* AJsort(RCLRule* rule, RCLXTree* call, RCLStuff* stuff, RCLWorld* w) {
  SortParts parts;
  RString kind;
  RCLAtom* cardinalItem = KnownNonTerm(w, "cardinal");
  RCLAtom* adjectiveItem = KnownNonTerm(w, "compoundadjective");
  RCLAtom* phraseItem = KnownNonTerm(w, "cadjphrase");
  RCLAtom* specItem = KnownNonTerm(w, "sortspec");
  RCLAtom* directionItem = KnownNonTerm(w, "direction");
  for (int k = 0; rule && k < rule->body.Count(); ++k) {
    RCLAtom* item = rule->body[k];
    const RCLXTree* child = ProcArg(call, k);
    if (!item) continue;
    if (item == cardinalItem) parts.cardinal = child;
    if (item == adjectiveItem) parts.adjective = child;
    if (item == phraseItem) parts.phrase = child;
    if (item == specItem) parts.spec = child;
    if (item == directionItem) parts.direction = child;
    if (item == Stock(kStockNtMetaAttribute)) parts.attribute = child;
    const bool singular = item == Stock(kStockNtMetaObjectName);
    if (!singular && item != Stock(kStockNtMetaObjectsName)) continue;
    RCLXTree* noun = RCLXTree::Eval(child, stuff, w);
    if (noun && noun->IsStop()) return noun;
    RCLAtom* word = noun ? noun->Atom() : nullptr;
    const bool found =
        singular ? PluralKindWord(w, word, kind) : (kind = word ? word->Text() : "", true);
    RCLXTree::Release(noun);
    if (!found) return new RCLXTree("can't find plural form");
  }
  int32_t n = 1;
  const bool single = !parts.cardinal;
  if (parts.cardinal) {
    RCLXTree* count = RCLXTree::Eval(parts.cardinal, stuff, w);
    if (count && count->IsStop()) return count;
    // A cardinal past 32 bits asks for more than any set holds: all of
    // them, or none when it is negative.
    const bool number = count && count->Atom() && !std::isnan(count->Atom()->number);
    if (number) n = ArgCount(count);
    RCLXTree::Release(count);
    if (!number) return new RCLXTree("no such objects");
  }
  RCLXTree* set = w->AllWhatevers(kind.Text(), stuff);
  if (set && set->IsStop()) return set;
  for (const RCLXTree* narrowing : {parts.phrase, parts.adjective}) {
    if (!narrowing) continue;
    RCLXTree* narrowed = EvalWith(narrowing, set, w);
    RCLXTree::Release(set);
    if (narrowed && narrowed->IsStop()) return narrowed;
    set = narrowed;
  }
  if (parts.spec) {
    parts.direction = ProcArg(parts.spec, 2);
    parts.attribute = ProcArg(parts.spec, 3);
  } else if (!parts.direction || !parts.attribute) {
    RCLXTree::Release(set);
    return new RCLXTree("no sort spec?");
  }
  RCLXTree* direction = RCLXTree::Eval(parts.direction, stuff, w);
  RCLXTree* attribute =
      direction && direction->IsStop() ? nullptr : RCLXTree::Eval(parts.attribute, stuff, w);
  RCLXTree* stop = direction && direction->IsStop()   ? direction
                   : attribute && attribute->IsStop() ? attribute
                                                      : nullptr;
  const int code = ArgNumber(direction) != 0 ? 4 : 2;
  Kept kept;
  AttributeReading reading(w, attribute ? attribute->Atom() : nullptr);
  for (int k = 0; !stop && set && k < set->Count(); ++k) {
    set->PrefetchAhead(k);
    stop = Consider(set->Child(k), reading, code, n, kept, w);
  }
  if (stop != direction) RCLXTree::Release(direction);
  if (stop != attribute) RCLXTree::Release(attribute);
  RCLXTree::Release(set);
  if (stop) return stop;
  if (single) {
    if (kept.objects.empty()) return new RCLXTree("no such objects");
    return RCLXTree::intClone(kept.objects[0]);
  }
  auto* list = new RCLXTree(kXList);
  for (RCLXTree*& o : kept.objects) {
    list->Append(o);
    o = nullptr;
  }
  return list;
}
