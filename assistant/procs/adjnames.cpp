// Picks by the name attribute: the object named a text, and the objects
// whose names start with, end with or contain a text. Each reads the
// names of all objects of its kind; none reads the candidate list.
#include <cstring>
#include <string>

#include "assistant/engine/rulefacts.h"
#include "assistant/engine/stock.h"
#include "assistant/procs/adjectives.h"
#include "assistant/procs/adjectives_pvt.h"
#include "assistant/procs/atom.h"
#include "assistant/procs/contract.h"
#include "assistant/procs/metaattrs.h"
#include "assistant/procs/procargs.h"

namespace {

constexpr const char* kNoNameAttribute = "no name metaattribute?";

char UpperAscii(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// n bytes equal, ASCII letters compared without their case; other bytes
// (those of UTF-8 letters included) exactly.
bool SameIgnoringCase(const char* a, const char* b, size_t n) {
  for (size_t k = 0; k < n; ++k)
    if (UpperAscii(a[k]) != UpperAscii(b[k])) return false;
  return true;
}

// The declared name attribute: the newest "name" attribute declaration.
RCLAtom* NameAttribute(RCLWorld* w) {
  const RCLRule* r =
      NewestFact(w, Stock(kStockNtMetaAttribute), {w->NewWord("name")}, Stock(kStockLLmyrul));
  return r ? r->name : nullptr;
}

// The object's name text, or null: a missing reading warns, one that is
// no string is skipped. The reading is kept in *held until the next call.
const char* NameOf(RCLWorld* w, const RCLXTree* object, AttributeReading& reading,
                   RCLXTree*& held) {
  RCLXTree::Release(held);
  held = IsValueWithAtom(object) ? reading.Of(object->Atom()) : nullptr;
  if (!held) {
    w->pendingLines.Add("objects don't have a name?", 0);
    return nullptr;
  }
  const bool named = IsValueWithAtom(held) && held->Atom()->Kind() == Stock(kStockString);
  return named ? held->Atom()->Text() : nullptr;
}

// The text a name is compared with: a number typed bare ("ending with 7")
// as it is shown, not its full-precision name.
std::string NameText(const RCLXTree* arg) {
  const RCLAtom* a = arg ? arg->Atom() : nullptr;
  if (!a || a->Kind() != Stock(kStockNumber)) return ArgText(arg);
  RString shown;
  a->DisplayString(shown);
  return shown.Text() ? shown.Text() : "";
}

enum class Where { kStart, kEnd, kAnywhere };

bool Matches(const char* name, const char* text, Where where) {
  const size_t n = std::strlen(text), len = std::strlen(name);
  if (where == Where::kStart) return SameIgnoringCase(name, text, n);
  if (where == Where::kEnd) return SameIgnoringCase(name + len - n, text, n);
  for (size_t at = 0; at + n <= len; ++at)
    if (SameIgnoringCase(name + at, text, n)) return true;
  return false;
}

// The objects of argument 0's kind whose names match the last argument
// where asked, or, when argument 1 is "not", do not; names shorter than
// the text are never kept.
RCLXTree* NamesMatching(Where where, const RCLXTree* call, RCLStuff* stuff, RCLWorld* w) {
  const std::string wanted = NameText(LastArg(call));
  const char* text = wanted.c_str();
  const size_t n = wanted.size();
  const RCLXTree* nounArg = ProcArg(call, 0);
  RString kind;
  if (nounArg && nounArg->Atom()) {
    RCLAtom* type = w->IntoNonTerm(nounArg->Atom());
    const HeldAtoms held{type};
    w->PlainName(type, kind);
  }
  const RCLXTree* negation = ProcArg(call, 1);
  const bool negated = negation && negation->Atom() &&
                       std::strcmp(negation->Atom()->Text(), "not") == 0 &&
                       negation->Atom()->Kind() == Stock(kStockWord);
  RCLAtom* attribute = NameAttribute(w);
  if (!attribute) return new RCLXTree(kNoNameAttribute);
  RCLXTree* set = w->AllWhatevers(kind.Text(), stuff);
  if (set && set->IsStop()) return set;
  auto* kept = new RCLXTree(kXList);
  AttributeReading names(w, attribute);
  RCLXTree* reading = nullptr;
  for (int k = 0; set && k < set->Count(); ++k) {
    set->PrefetchAhead(k);
    const char* name = NameOf(w, set->Child(k), names, reading);
    if (name && std::strlen(name) >= n && Matches(name, text, where) != negated)
      kept->Append(RCLXTree::intClone(set->Child(k)));
  }
  RCLXTree::Release(reading);
  RCLXTree::Release(set);
  return kept;
}

}  // namespace

RCLXTree* AJnamed(RCLRule*, RCLXTree* call, RCLStuff* stuff, RCLWorld* w) {
  const std::string wantedText = NameText(ProcArg(call, 2));
  const char* wanted = wantedText.c_str();
  const RCLXTree* nounArg = ProcArg(call, 0);
  RCLAtom* type = nounArg && nounArg->Atom() ? w->IntoNonTerm(nounArg->Atom()) : nullptr;
  const HeldAtoms heldType{type};
  RCLAtom* plural = w->MetaPluralOf(type);
  if (!plural) return new RCLXTree("can't find plural form");
  RString kind;
  w->PlainName(plural, kind);
  RCLAtom* attribute = NameAttribute(w);
  if (!attribute) return new RCLXTree(kNoNameAttribute);
  RCLXTree* set = w->AllWhatevers(kind.Text(), stuff);
  if (set && set->IsStop()) return set;
  RCLXTree* found = nullptr;
  AttributeReading names(w, attribute);
  RCLXTree* reading = nullptr;
  const size_t n = std::strlen(wanted);
  for (int k = 0; set && k < set->Count() && !found; ++k) {
    set->PrefetchAhead(k);
    const char* name = NameOf(w, set->Child(k), names, reading);
    if (name && std::strlen(name) == n && SameIgnoringCase(name, wanted, n))
      found = RCLXTree::intClone(set->Child(k));
  }
  RCLXTree::Release(reading);
  RCLXTree::Release(set);
  if (found) return found;
  RString text;
  text.Printf("could not find a %s named %s", type ? type->Text() : "", wanted);
  return new RCLXTree(text.Text());
}

RCLXTree* AJstarting(RCLRule*, RCLXTree* call, RCLStuff* stuff, RCLWorld* w) {
  return NamesMatching(Where::kStart, call, stuff, w);
}
RCLXTree* AJending(RCLRule*, RCLXTree* call, RCLStuff* stuff, RCLWorld* w) {
  return NamesMatching(Where::kEnd, call, stuff, w);
}
RCLXTree* AJcontaining(RCLRule*, RCLXTree* call, RCLStuff* stuff, RCLWorld* w) {
  return NamesMatching(Where::kAnywhere, call, stuff, w);
}
