/*
 * Turns a preference declaration into ordinary rules and carries out those rules when they are
 * used. QLprefdef makes a reading rule whose head is the preference's type and, unless it is
 * read-only, a sentence rule that sets it; both carry the tamsel name as their auxiliary value.
 * QLgetpref and QLsetpref take that name from the rule that called them. The setter also finds the
 * reading rule again by its words to learn the type, so the wording made in QLprefdef and the
 * probe in QLsetpref must change together.
 */
#include "assistant/procs/prefprocs.h"

#include <cstring>
#include <string>

#include "assistant/engine/rule.h"
#include "assistant/engine/rulefacts.h"
#include "assistant/engine/rulestore.h"
#include "assistant/engine/stock.h"
#include "assistant/engine/world.h"
#include "assistant/engine/xtree.h"
#include "assistant/link/qilface.h"
#include "assistant/procs/contract.h"
#include "assistant/procs/mainlink.h"
#include "assistant/procs/procargs.h"
#include "assistant/procs/ruleargs.h"

namespace {

constexpr char kNoTamsel[] = "No tamsel string for this attribute";

RCLRule* MakeRule(RCLWorld* w, RCLAtom* head, const RAtomList& body, const char* proc, RCLAtom* tamsel) {
  RCLRule* r = w->NewRule(head, body, w->FindProc(proc, 0));
  // The name travels with the rule, which lets one procedure serve all preferences; AuxAtom reads
  // it back.
  r->SetAuxiliary(AtomNode(tamsel));
  return r;
}

}  // namespace

RCLXTree* QLprefdef(RCLRule*, RCLXTree* call, RCLStuff*, RCLWorld* w) {
  RCLAtom* type = ArgAtom(call, 5);
  RCLAtom* tamsel = call->Count() ? ArgAtom(call, call->Count() - 1) : nullptr;
  // The type becomes the head of the reading rule, so it has to be a nonterminal.
  if (!type || type->Kind() != Stock(kStockNonTerminal) || !tamsel)
    return new RCLXTree("a preference needs its type and its name");
  RAtomList words;
  ArgWords(call, 2, words);
  const bool readOnly = call->Count() >= 10 && std::strcmp(ArgTextAt(call, 7), "readonly") == 0;
  auto* made = new RCLXTree(kXList);
  RAtomList getter;
  // For the words "frame rate" this makes "the value of the frame rate preference".
  for (const char* word : {"the", "value", "of", "the"}) getter.Add(w->NewWord(word));
  for (int k = 0; k < words.Count(); ++k) getter.Add(words[k]);
  getter.Add(w->NewWord("preference"));
  made->Append(NameOf(MakeRule(w, type, getter, "QLgetpref", tamsel)));
  if (readOnly) return made;
  RAtomList setter;
  setter.Add(w->NewWord("set"));
  setter.Add(w->NewWord("the"));
  for (int k = 0; k < words.Count(); ++k) setter.Add(words[k]);
  setter.Add(w->NewWord("preference"));
  setter.Add(w->NewWord("to"));
  // The setter takes any value, not one of the declared type, which is why QLsetpref compares
  // types itself.
  setter.Add(Stock(kStockNtMetaValue));
  made->Append(NameOf(MakeRule(w, Stock(kStockNtSentence), setter, "QLsetpref", tamsel)));
  return made;
}

RCLXTree* QLgetpref(RCLRule* rule, RCLXTree*, RCLStuff*, RCLWorld* w) {
  QilFace* face = w->face;
  if (!face->IsOpen()) return new RCLXTree(kNoQuillmere);
  RCLAtom* tamsel = rule ? AuxAtom(rule) : nullptr;
  if (!tamsel) return new RCLXTree(kNoTamsel);
  face->Lock();
  face->SendS(tamsel->Text());
  face->SendS("PREF");
  face->SendIdent("GETTMSATTRvar");
  // The rule's head is the declared type, and it tells QilRetrieve what to read the answer as.
  return face->QilRetrieve(rule->head);
}

// Values go out as PushTmsValue sends them (files and folders as "STR",
// frames as "DBL"); a transform is no preference's value, and a value that
// cannot be pushed is refused before anything goes, so nothing is left on
// the listener's stack.
RCLXTree* QLsetpref(RCLRule* rule, RCLXTree* call, RCLStuff*, RCLWorld* w) {
  QilFace* face = w->face;
  if (!face->IsOpen()) return new RCLXTree(kNoQuillmere);
  RCLAtom* tamsel = rule ? AuxAtom(rule) : nullptr;
  if (!tamsel) return new RCLXTree(kNoTamsel);
  RCLAtom* value = call->Count() ? ArgAtom(call, call->Count() - 1) : nullptr;
  const int n = rule->body.Count();
  RAtomList probeBody;
  for (const char* word : {"the", "value", "of"}) probeBody.Add(w->NewWord(word));
  // Drops "set" at the front and "to" and the value at the end. In "set the frame rate preference
  // to" plus a value, n is 7, so words 1 to 4 are copied and the probe reads "the value of the
  // frame rate preference".
  for (int k = 1; k <= n - 3; ++k) probeBody.Add(rule->body[k]);
  RCLRule probe(nullptr, probeBody, w->FindProc("QLgetpref", 0));
  const RCLRule* getter = w->rules->FindByExample(&probe);
  if (!getter) return new RCLXTree("No way to fetch the preference");
  // The types must be the same nonterminal; a value of a descendant type is refused too.
  if (!value || !value->Kind() || w->IntoNonTerm(value->Kind()) != getter->head)
    return new RCLXTree("value isn't the required type");
  if (std::strcmp(value->Kind()->Text(), "@transform") == 0)
    return new RCLXTree("a transform can't be a preference's value");
  RCLAtom* declared = w->IntoNameSpace(getter->head);
  if (const char* problem = TmsValueProblem(face, value, declared)) return new RCLXTree(problem);
  face->PrePref();
  PushTmsValue(face, value, declared);
  // The value is already pushed at this point; the name and "PREF" go on after it, then the
  // command.
  face->SendS(tamsel->Text());
  face->SendS("PREF");
  face->SendIdent("SETTMSATTRvar");
  return nullptr;
}
