/*
 * Turns a phrase that points back at something into a tree: a value found, or an error tree with a
 * message. The entry points that name a kind read the noun and any number from fixed child
 * positions of the call, hold the noun as a nonterminal through Noun, and hand it to Look, which
 * asks one resolver. What differs is the fallback after a miss: a list of the plural kind, the
 * command history, or nothing. Lists fetched on the way are owned here, so the wanted element is
 * cloned before its list is released.
 */
#include "assistant/procs/references.h"

#include "assistant/engine/resolver.h"
#include "assistant/engine/rulefacts.h"
#include "assistant/engine/world.h"
#include "assistant/engine/xtree.h"
#include "assistant/procs/procargs.h"

namespace {

constexpr const char* kWhichOne = "I don't know which object you are talking about.";
constexpr const char* kWhichMany = "I don't know which objects you are talking about.";
constexpr const char* kTooFew = "there aren't that many.";

RCLXTree* Fail(const char* text) { return new RCLXTree(text); }
// Null for a call that is too short. Noun turns that into a null nonterminal and Look into no
// match, so a missing noun ends in an error tree, not in a read past the children.
const RCLXTree* ChildAt(const RCLXTree* call, int i) { return call && i < call->Count() ? call->Child(i) : nullptr; }

// The noun's nonterminal, held for the call (a lookup must not leave a
// nonterminal of every word it was given behind).
class Noun {
 public:
  Noun(RCLWorld* world, const RCLXTree* child)
      : nt(child && child->Atom() ? world->NewNonTerm(child->Atom()->Text()) : nullptr), held{nt} {}
  RCLAtom* const nt;

 private:
  // Must stay below nt: members are initialised in declaration order, and held{nt} reads nt.
  HeldAtoms held;
};

// An ordinal or command number to the nearest integer, halves to even; 0
// for what is no 32-bit number.
int Rounded(const RCLXTree* child) {
  int32_t n = 0;
  return CheckedInt(ArgNumber(child), &n) ? n : 0;
}

// Null stands for no resolver, no noun or no match alike, so callers can go straight to their next
// source. A tree it answers is the caller's to pass on or release.
RCLXTree* Look(const RCLResolver* r, RCLAtom* nt, RCLStuff* stuff, int mode) {
  return r && nt ? r->LastNT(nt, stuff, mode) : nullptr;
}

// All objects of a plural type.
RCLXTree* AllOf(RCLWorld* world, RCLAtom* plural, RCLStuff* stuff) {
  RString word;
  world->PlainName(plural, word);
  return world->AllWhatevers(word.Text(), stuff);
}

// A copy of the value of the newest marked interpretation whose type has a
// plural (singular ones, "it") or a singular (plural ones, "them"); null
// when none matches or the match has no value.
RCLXTree* NewestMarked(RCLWorld* world, const RCLResolver* r, bool singular) {
  for (int i = r ? r->Count() - 1 : -1; i >= 0; --i) {
    const RCLInterp& e = r->Entry(i);
    if (!(e.flags & kInterpMarked) || !e.nonterminal) continue;
    if (!(singular ? world->MetaPluralOf(e.nonterminal) : world->MetaSingularOf(e.nonterminal))) continue;
    // The first match ends the loop even if its clone is null; older entries of this resolver are
    // not tried, and the caller moves on to the next one.
    return RCLXTree::intClone(e.tree);
  }
  return nullptr;
}

// The history from the newest command number to the oldest, the first
// record of each number; stops when look answers a tree.
template <typename Look>
RCLXTree* SearchHistory(RCLWorld* world, Look look) {
  const int n = world->history.Count();
  if (!n) return nullptr;
  // Counts down through the numbers, so the records must run from the lowest number to the
  // highest, and a gap costs a fruitless scan. With records numbered 3, 5, 5 it tries the first 5,
  // finds nothing for 4, then tries 3.
  for (int number = world->history[n - 1]->number; number >= world->history[0]->number; --number) {
    for (int k = 0; k < n; ++k) {
      const HistoryEntry* h = world->history[k];
      if (h->number != number) continue;
      if (h->resolver && h->resolver->Count())
        if (RCLXTree* v = look(h->resolver)) return v;
      // Leaves the scan even when look found nothing, so a later record with the same number is
      // not asked.
      break;
    }
  }
  return nullptr;
}

RCLXTree* Pronoun(RCLWorld* world, bool singular, const char* unknown) {
  if (RCLXTree* v = NewestMarked(world, world->resolver, singular)) return v;
  RCLXTree* v = SearchHistory(world, [&](const RCLResolver* r) { return NewestMarked(world, r, singular); });
  return v ? v : Fail(unknown);
}

}  // namespace

RCLXTree* CountedObjects(RCLWorld* world, RCLAtom* plural, RCLStuff* stuff) {
  // The first source that answers a tree wins; even an empty list counts as an answer and stops
  // the search.
  if (RCLXTree* s = Look(world->resolver, plural, stuff, -1)) return s;
  if (RCLXTree* s = Look(world->resolver, plural, stuff, 0)) return s;
  return AllOf(world, plural, stuff);
}

namespace {

// The n-th element (from the end when fromEnd) of the objects an ordinal
// counts.
RCLXTree* NthOfPlural(RCLWorld* world, RCLAtom* nt, RCLStuff* stuff, int n, bool fromEnd) {
  RCLAtom* plural = nt ? world->MetaPluralOf(nt) : nullptr;
  if (!plural) return Fail(kWhichOne);
  RCLXTree* s = CountedObjects(world, plural, stuff);
  if (!s) return Fail(kWhichOne);
  // With 4 elements, n = 2 takes child 1 from the front and child 2 from the end; n = 0 or 5 is
  // refused. The clone must be taken before the list is released.
  RCLXTree* out = n < 1 || s->Count() < n ? Fail(kTooFew) : RCLXTree::intClone(s->Child(fromEnd ? s->Count() - n : n - 1));
  RCLXTree::Release(s);
  return out;
}

// The resolver of command N; null when it failed or is gone.
const RCLResolver* CommandResolver(RCLWorld* world, int number) {
  // The first record with the number decides, as in SearchHistory; if its resolver is null, no
  // later record is tried.
  for (int k = 0; k < world->history.Count(); ++k)
    if (world->history[k]->number == number) return world->history[k]->resolver;
  return nullptr;
}

// The one object of a kind in an earlier result: its own entry, else a
// plural entry of exactly one element.
RCLXTree* OneFrom(RCLWorld* world, const RCLResolver* r, RCLAtom* nt) {
  if (RCLXTree* v = Look(r, nt, nullptr, 0)) return v;
  RCLAtom* plural = nt ? world->MetaPluralOf(nt) : nullptr;
  RCLXTree* s = Look(r, plural, nullptr, 0);
  // Three objects under the plural are as unclear as none, so both give the error. There is no
  // fallback to all objects, since the question is what that earlier result held.
  RCLXTree* out = s && s->Count() == 1 ? RCLXTree::intClone(s->Child(0)) : Fail(kWhichOne);
  RCLXTree::Release(s);
  return out;
}

RCLXTree* ManyFrom(const RCLResolver* r, RCLAtom* nt) {
  RCLXTree* v = Look(r, nt, nullptr, 0);
  return v ? v : Fail(kWhichMany);
}

// The resolver of step N of the running procedure, or why there is none.
const RCLResolver* StepResolver(RCLWorld* world, const RCLXTree* call, RCLXTree** failure) {
  // On null, *failure holds the error tree and the caller must return it; on success it is left
  // untouched.
  if (!world->blockResults) {
    *failure = Fail("can't retrieve from a step: not running a block");
    return nullptr;
  }
  const int n = Rounded(ChildAt(call, 3));
  const Tab<RCLResolver*>& slots = world->blockResults->resolvers;
  // Steps count from 1 and slots from 0: step 1 is slots[0]. A slot within range can still be
  // null, which gets the same error as a number out of range.
  if (n < 1 || n > slots.Count() || !slots[n - 1]) {
    *failure = Fail("no results from the requested step");
    return nullptr;
  }
  return slots[n - 1];
}

}  // namespace

RCLXTree* MetaAmb1(RCLRule*, RCLXTree* call, RCLStuff* stuff, RCLWorld* world) {
  const Noun noun(world, ChildAt(call, 1));
  if (RCLXTree* r = Look(world->resolver, noun.nt, stuff, 0)) return r;
  RCLAtom* plural = noun.nt ? world->MetaPluralOf(noun.nt) : nullptr;
  RCLXTree* s = plural ? AllOf(world, plural, stuff) : nullptr;
  // With nothing in the resolver, a kind that has exactly one object is still clear. Two objects,
  // none, or an error tree from AllOf all become the same message.
  RCLXTree* out = s && s->Type() != kXError && s->Count() == 1 ? RCLXTree::intClone(s->Child(0)) : Fail(kWhichOne);
  RCLXTree::Release(s);
  return out;
}

RCLXTree* MetaAmb2(RCLRule*, RCLXTree* call, RCLStuff* stuff, RCLWorld* world) {
  // The noun is child 0 of a one-child call and child 1 of a longer one. Count() is read without a
  // test, so call must not be null.
  const Noun noun(world, ChildAt(call, call->Count() < 2 ? 0 : 1));
  if (RCLXTree* r = Look(world->resolver, noun.nt, stuff, 0)) return r;
  RCLXTree* all = noun.nt ? AllOf(world, noun.nt, stuff) : nullptr;
  return all ? all : Fail(kWhichMany);
}

RCLXTree* MetaAmb3(RCLRule*, RCLXTree*, RCLStuff*, RCLWorld* world) {
  return Pronoun(world, true, "I don't know what 'it' you are talking about.");
}

RCLXTree* MetaAmb4(RCLRule*, RCLXTree*, RCLStuff*, RCLWorld* world) {
  return Pronoun(world, false, "I don't know what 'them' you are talking about.");
}

RCLXTree* MetaAmb5(RCLRule*, RCLXTree* call, RCLStuff* stuff, RCLWorld* world) {
  const int n = Rounded(ChildAt(call, 1));
  const Noun noun(world, ChildAt(call, 2));
  if (RCLXTree* r = Look(world->resolver, noun.nt, stuff, n)) return r;
  return NthOfPlural(world, noun.nt, stuff, n, false);
}

RCLXTree* MetaAmb6(RCLRule*, RCLXTree* call, RCLStuff* stuff, RCLWorld* world) {
  const int n = Rounded(ChildAt(call, 1));
  const Noun noun(world, ChildAt(call, 2));
  RCLXTree* r = Look(world->resolver, noun.nt, stuff, n);
  return r ? r : Fail(kWhichOne);
}

RCLXTree* MetaAmb7(RCLRule*, RCLXTree* call, RCLStuff* stuff, RCLWorld* world) {
  constexpr const char* kWhichLast = "I don't know which last object you are talking about.";
  const Noun noun(world, ChildAt(call, 2));
  if (RCLXTree* r = Look(world->resolver, noun.nt, stuff, 0)) return r;
  RCLAtom* plural = noun.nt ? world->MetaPluralOf(noun.nt) : nullptr;
  if (!plural) return Fail(kWhichLast);
  RCLXTree* s = CountedObjects(world, plural, stuff);
  if (!s) return Fail(kWhichLast);
  RCLXTree* out = s->Count() ? RCLXTree::intClone(s->Child(s->Count() - 1)) : Fail("there aren't any.");
  RCLXTree::Release(s);
  return out;
}

RCLXTree* MetaAmb9(RCLRule*, RCLXTree* call, RCLStuff* stuff, RCLWorld* world) {
  const int n = Rounded(ChildAt(call, 1));
  const Noun noun(world, ChildAt(call, 2));
  // The resolver gets n negated, while NthOfPlural wants it positive plus the flag, because its
  // range test refuses anything below 1.
  if (RCLXTree* r = Look(world->resolver, noun.nt, stuff, -n)) return r;
  return NthOfPlural(world, noun.nt, stuff, n, true);
}

RCLXTree* MetaAmb11(RCLRule*, RCLXTree* call, RCLStuff*, RCLWorld* world) {
  // Checked before Noun is built, so a command that failed or is gone costs no nonterminal.
  const RCLResolver* r = CommandResolver(world, Rounded(ChildAt(call, 3)));
  if (!r) return Fail("command not available");
  const Noun noun(world, ChildAt(call, 1));
  return OneFrom(world, r, noun.nt);
}

RCLXTree* MetaAmb12(RCLRule*, RCLXTree* call, RCLStuff*, RCLWorld* world) {
  const RCLResolver* r = CommandResolver(world, Rounded(ChildAt(call, 3)));
  if (!r) return Fail("command not available");
  const Noun noun(world, ChildAt(call, 1));
  return ManyFrom(r, noun.nt);
}

RCLXTree* MetaAmb11s(RCLRule*, RCLXTree* call, RCLStuff*, RCLWorld* world) {
  RCLXTree* failure = nullptr;
  const RCLResolver* r = StepResolver(world, call, &failure);
  if (!r) return failure;
  const Noun noun(world, ChildAt(call, 1));
  return OneFrom(world, r, noun.nt);
}

RCLXTree* MetaAmb12s(RCLRule*, RCLXTree* call, RCLStuff*, RCLWorld* world) {
  RCLXTree* failure = nullptr;
  const RCLResolver* r = StepResolver(world, call, &failure);
  if (!r) return failure;
  const Noun noun(world, ChildAt(call, 1));
  return ManyFrom(r, noun.nt);
}

namespace {

// The current resolver, then the history, newest command first.
RCLXTree* CurrentThenHistory(RCLWorld* world, const RCLXTree* call, RCLStuff* currentStuff, RCLStuff* stuff,
                             const char* unknown) {
  const Noun noun(world, ChildAt(call, 1));
  if (RCLXTree* r = Look(world->resolver, noun.nt, currentStuff, 0)) return r;
  RCLXTree* v = SearchHistory(world, [&](const RCLResolver* r) { return Look(r, noun.nt, stuff, 0); });
  return v ? v : Fail(unknown);
}

}  // namespace

// The current resolver is asked with null stuff and the history with the caller's; MetaAmb14
// passes the caller's to both.
RCLXTree* MetaAmb13(RCLRule*, RCLXTree* call, RCLStuff* stuff, RCLWorld* world) {
  return CurrentThenHistory(world, call, nullptr, stuff, kWhichOne);
}

RCLXTree* MetaAmb14(RCLRule*, RCLXTree* call, RCLStuff* stuff, RCLWorld* world) {
  return CurrentThenHistory(world, call, stuff, stuff, kWhichMany);
}
