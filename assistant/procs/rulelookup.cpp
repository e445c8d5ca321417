/*
 * Turns arguments into rules, by name, number, example or contained words, and then answers with
 * the rule's name or reads and changes its precedences, creator and marks. Failures come back as a
 * text tree in the place of the answer, while warnings that do not stop the work go to
 * world->pendingLines. Arguments are found by their place in the call, and several procedures tell
 * their grammar forms apart by the call's item count alone, so a change to a form's length must be
 * matched here. LLrulfor and LLcreator also read the running rule's body to learn what an argument
 * is.
 */
#include "assistant/procs/rulelookup.h"

#include <cmath>
#include <string_view>

#include "assistant/engine/rule.h"
#include "assistant/engine/rulestore.h"
#include "assistant/engine/stock.h"
#include "assistant/engine/world.h"
#include "assistant/engine/xtree.h"
#include "assistant/procs/contract.h"
#include "assistant/procs/procargs.h"
#include "assistant/procs/ruleargs.h"
#include "assistant/procs/rulelists.h"

namespace {

// The rule of a number argument, or the error text when there is none.
RCLRule* RuleByNumber(RCLWorld* world, const RCLXTree* arg, const char** error) {
  // A missing argument becomes NaN and so fails the integer test. 2.5 fails it too, 4000000000
  // passes it but does not fit 32 bits and gives "no such rule number", and 12 is looked up as
  // "rule12". The error is set only when null is returned.
  const double v = arg && arg->Atom() ? arg->Atom()->number : std::nan("");
  if (!std::isfinite(v) || std::nearbyint(v) != v) {
    *error = "rule number must be an integer";
    return nullptr;
  }
  int32_t n = 0;
  RCLRule* r = nullptr;
  // A whole number past 32 bits is the number of no rule.
  if (CheckedInt(v, &n)) {
    RString text;
    text.Printf("rule%d", n);
    r = RuleByText(world, text);
  }
  if (!r) *error = "no such rule number";
  return r;
}

// The argument at the one place of the symbol in the running rule's body;
// null when the symbol is not there exactly once.
const RCLXTree* ArgAtSymbol(const RCLRule* rule, const RCLXTree* call, RCLAtom* symbol) {
  // Body places and call places correspond, so the symbol's index in the body is also the index of
  // its argument.
  return symbol && BodyCount(rule, symbol) == 1 ? ProcArg(call, BodyPlace(rule, symbol)) : nullptr;
}

// Several matches are not a failure: the match is still returned, and the warning waits in
// pendingLines.
RCLXTree* NewestMatch(RCLWorld* world, RCLRule* match, int count) {
  if (!match) return new RCLXTree("no matching rule");
  if (count > 1) world->pendingLines.Add("More than one possible rule, newest used", 0);
  return NameOf(match);
}

// Gives every rule the list names the record; rules the list names that
// do not exist are skipped (the grammar lets only existing names through).
void SetOnList(RCLWorld* world, const RCLXTree* list, bool selection, RCLAtom* tag, double value) {
  for (int k = 0; k < ElementCount(list); ++k) {
    RCLRule* r = ArgRule(world, Element(list, k));
    if (!r) continue;
    if (selection)
      r->SetSelectOver(tag, value);
    else
      r->SetPrecedence(tag, value);
  }
}

// The copying and the setting forms of the precedence procedures.
RCLXTree* SetPrecedences(RCLWorld* world, const RCLXTree* call, bool selection, int copyCount,
                         int listAt) {
  // The item count picks the form. LLpreced passes 7 and 2: seven items copy from the rule at
  // place 6 to the list at place 2, while other lengths read the number at place 4 and the tag at
  // place 5. LLselover passes 8 and 3, which moves all of these one place on.
  const RCLXTree* list = ProcArg(call, listAt);
  if (call->Count() == copyCount) {
    RCLRule* source = ArgRule(world, ProcArg(call, copyCount - 1));
    const RCLPrecedence* p =
        source ? (selection ? source->selectOver : source->precedence) : nullptr;
    // A source without the record ends the call before any rule of the list is changed.
    if (!p)
      return new RCLXTree(selection ? "rule has no selection precedence to use"
                                    : "rule has no precedence to use");
    SetOnList(world, list, selection, p->category, p->value);
    return nullptr;
  }
  RCLAtom* number = ArgAtom(call, listAt + 2);
  // Held while it is handed out: a list of no rules leaves no tag behind.
  RCLAtom* tag = TagAtom(world, ArgAtom(call, listAt + 3), 1);
  if (tag) tag->AddRef();
  SetOnList(world, list, selection, tag, number ? number->number : 0);
  Release(tag);
  return nullptr;
}

}  // namespace

RCLXTree* LLrulnam(RCLRule*, RCLXTree* call, RCLStuff*, RCLWorld* world) {
  RCLRule* r = ArgAtom(call, 0) ? RuleByText(world, ArgText(ProcArg(call, 0))) : nullptr;
  return r ? NameOf(r) : new RCLXTree("rule name unexpectedly not found.");
}

int LLrulnamPC(RCLRule*, RCLXTree* candidate, RCLWorld* world) {
  const RCLXTree* first = candidate && candidate->Count() > 0 ? candidate->Child(0) : nullptr;
  return first && first->Atom() && RuleByText(world, first->Atom()->Text()) ? 1 : 0;
}

RCLXTree* LLrulnum(RCLRule*, RCLXTree* call, RCLStuff*, RCLWorld* world) {
  const char* error = nullptr;
  RCLRule* r = RuleByNumber(world, ProcArg(call, 1), &error);
  return r ? NameOf(r) : new RCLXTree(error);
}

RCLXTree* LLrlznum(RCLRule*, RCLXTree* call, RCLStuff*, RCLWorld* world) {
  const RCLXTree* numbers = ProcArg(call, 1);
  auto* list = new RCLXTree(kXList);
  // A number that names no rule adds a warning and is left out, so the answer can be shorter than
  // the input, or empty.
  for (int k = 0; numbers && k < numbers->Count(); ++k) {
    const char* error = nullptr;
    if (RCLRule* r = RuleByNumber(world, numbers->Child(k), &error))
      list->Append(NameOf(r));
    else
      world->pendingLines.Add(error, 0);
  }
  return list;
}

RCLXTree* LLrulfor(RCLRule* rule, RCLXTree* call, RCLStuff*, RCLWorld* world) {
  // Builds an example rule from the parts the running rule mentions. A part whose symbol does not
  // occur exactly once in its body stays null, or empty for the words, and children without an
  // atom are skipped.
  RAtomList body;
  if (const RCLXTree* words = ArgAtSymbol(rule, call, KnownNonTerm(world, "qphrase")))
    for (int k = 0; k < words->Count(); ++k)
      if (words->Child(k) && words->Child(k)->Atom()) body.Add(words->Child(k)->Atom());
  const RCLXTree* head = ArgAtSymbol(rule, call, Stock(kStockNtNonterminal));
  const RCLXTree* outcome = ArgAtSymbol(rule, call, KnownNonTerm(world, "string"));
  RCLRule probe(head ? head->Atom() : nullptr, body,
                outcome ? world->FindProc(ArgText(outcome), 1) : nullptr);
  int count = 0;
  RCLRule* match = world->rules->FindByExample(&probe, &count);
  return NewestMatch(world, match, count);
}

RCLXTree* LLrulabt(RCLRule* rule, RCLXTree* call, RCLStuff* stuff, RCLWorld* world) {
  // Shares the search of LLrlzabt, so both expect the words at place 2. The single match is cloned
  // because the child belongs to the list released below.
  RCLXTree* found = LLrlzabt(rule, call, stuff, world);
  const int n = found->Count();
  RCLXTree* answer = n == 0  ? new RCLXTree("no matching rule")
                     : n > 1 ? new RCLXTree("more than one matching rule")
                             : RCLXTree::intClone(found->Child(0));
  RCLXTree::Release(found);
  return answer;
}

RCLXTree* LLrul2fr(RCLRule*, RCLXTree* call, RCLStuff*, RCLWorld* world) {
  int count = 0;
  RCLRule* match =
      world->rules->FindTrivialRule(ArgAtom(call, 2), ArgAtom(call, 4), nullptr, &count);
  return NewestMatch(world, match, count);
}

RCLXTree* LLrulnt(RCLRule*, RCLXTree* call, RCLStuff*, RCLWorld* world) {
  // The rule is at place 3 in the four-item form and at place 2 otherwise.
  RCLRule* r = ArgRule(world, ProcArg(call, call->Count() == 4 ? 3 : 2));
  if (!r) return new RCLXTree("can't find the rule");
  return new RCLXTree(kXTerminal, r->head);
}

RCLXTree* LLprecof(RCLRule*, RCLXTree* call, RCLStuff*, RCLWorld* world) {
  const int n = call->Count();
  // Places are counted from the end, since the forms differ in length: the rule is last and the
  // part asked for stands just before it.
  RCLRule* r = n > 0 ? ArgRule(world, ProcArg(call, n - 1)) : nullptr;
  if (!r) return new RCLXTree("can't find rule");
  const bool selection = std::string_view(ArgText(ProcArg(call, 0))) == "selection";
  const RCLPrecedence* p = selection ? r->selectOver : r->precedence;
  const std::string_view part = ArgText(ProcArg(call, n - 2));
  // A rule without the record answers with a null tag and the value 0. Both trees are made up
  // front, so the branches that return one must release the other.
  auto* tag = new RCLXTree(kXTerminal, p ? p->category : nullptr);
  auto* value = new RCLXTree(kXTerminal, world->NewNumber(p ? p->value : 0));
  if (part == "tag") {
    RCLXTree::Release(value);
    return tag;
  }
  if (part == "value") {
    RCLXTree::Release(tag);
    return value;
  }
  auto* both = new RCLXTree(kXList);
  both->Append(tag);
  both->Append(value);
  return both;
}

RCLXTree* LLprecinl(RCLRule*, RCLXTree* call, RCLStuff*, RCLWorld* world) {
  RCLRule* r = ArgRule(world, ProcArg(call, 0));
  if (!r) return new RCLXTree("can't find the rule");
  // Five items set the selection precedence, with number and tag at places 3 and 4; otherwise they
  // are at 2 and 3. The rule's name is returned so the phrase can stand where the rule itself
  // would.
  const bool selection = call->Count() == 5;
  RCLAtom* number = ArgAtom(call, selection ? 3 : 2);
  RCLAtom* tag = TagAtom(world, ArgAtom(call, selection ? 4 : 3), 1);
  const double value = number ? number->number : 0;
  if (selection)
    r->SetSelectOver(tag, value);
  else
    r->SetPrecedence(tag, value);
  return NameOf(r);
}

RCLXTree* LLpreced(RCLRule*, RCLXTree* call, RCLStuff*, RCLWorld* world) {
  return SetPrecedences(world, call, false, 7, 2);
}

RCLXTree* LLselover(RCLRule*, RCLXTree* call, RCLStuff*, RCLWorld* world) {
  return SetPrecedences(world, call, true, 8, 3);
}

RCLXTree* LLcreator(RCLRule* rule, RCLXTree* call, RCLStuff*, RCLWorld* world) {
  const int n = call->Count();
  // Calls of fewer than five items have the target first and hand back a copy of it; longer ones
  // have it at place 1 and return nothing.
  const RCLXTree* target = ProcArg(call, n < 5 ? 0 : 1);
  const RCLAtom* last =
      rule && rule->body.Count() > 0 ? rule->body[rule->body.Count() - 1] : nullptr;
  RCLAtom* value = n > 0 ? ArgAtom(call, n - 1) : nullptr;
  int64_t id = 0;
  // The last symbol of the running rule tells how to read the id: from the digits of a text, or
  // from the atom's integer. Testing last first keeps a missing symbol from equalling a null
  // lookup.
  if (last && (last == KnownNonTerm(world, "string") || last == Stock(kStockAnyString))) {
    // Digits past 64 bits name no creator.
    if (!LeadingInteger(value ? value->Text() : "", &id)) return new RCLXTree("bad rule");
  } else if (last && last == KnownNonTerm(world, "categoryitem")) {
    id = value ? value->integer : 0;
  } else {
    return new RCLXTree("bad rule");
  }
  // No statement makes a ground rule (creator 0: the language itself,
  // never deleted and never saved as the user's), and what the user's own
  // rules file makes stays the user's whatever maker it names; what the
  // house files make never becomes the user's (it would be saved as the
  // user's and made again at every rebuild).
  const bool claimed = id != 0 && !world->readingOwnRules &&
                       !(world->readingHouseRules && static_cast<uint64_t>(id) == world->CreatorID());
  // The names are checked even when the creator is not to be changed. With a user id of 7, a house
  // file naming 7 leaves the rules as they are, while one naming 12 sets them.
  for (int k = 0; k < ElementCount(target); ++k) {
    RCLRule* r = ArgRule(world, Element(target, k));
    if (!r) return new RCLXTree("can't find the rule");
    if (claimed) r->creator = id;
  }
  if (!target) return new RCLXTree("can't find the rule");
  return n < 5 ? RCLXTree::intClone(target) : nullptr;
}

RCLXTree* LLmark(RCLRule*, RCLXTree* call, RCLStuff*, RCLWorld* world) {
  const RCLXTree* target = ProcArg(call, 0);
  RCLAtom* mark = ArgAtom(call, 2);
  if (!target) return new RCLXTree("can't find the rule");
  for (int k = 0; k < ElementCount(target); ++k) {
    RCLRule* r = ArgRule(world, Element(target, k));
    if (!r) return new RCLXTree("can't find the rule");
    // The test keeps a mark from being added twice. Without a mark the names are still checked and
    // the target is still returned.
    if (mark && !r->HasMark(mark)) r->AddMark(mark);
  }
  return RCLXTree::intClone(target);
}
