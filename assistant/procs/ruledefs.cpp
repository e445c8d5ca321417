/*
 * Builds rules from the parts of an understood definition and supplies outcomes that such rules
 * run later. The teaching procedures gather body atoms from fixed argument positions and pass them
 * to Teach, which creates the rule and, for value rules, stores a clone in its auxiliary. LLgetval
 * or LLbsnark, running as that rule's outcome, reads the auxiliary back, so the stored value and
 * the outcome named have to match.
 */
#include "assistant/procs/ruledefs.h"

#include "assistant/engine/rule.h"
#include "assistant/engine/rulestore.h"
#include "assistant/engine/stock.h"
#include "assistant/engine/world.h"
#include "assistant/engine/xtree.h"
#include "assistant/procs/contract.h"
#include "assistant/procs/procargs.h"
#include "assistant/procs/ruleargs.h"

namespace {

// Makes head -> body with the outcome and, for value rules, a copy of the
// value; answers the new rule's name.
RCLXTree* Teach(RCLWorld* world, RCLAtom* head, const RAtomList& body, RCLAtom* outcome,
                const RCLXTree* value, bool keepsValue) {
  RCLRule* r = world->NewRule(head, body, outcome);
  // The value is part of the call's tree, so the rule needs a clone of its own.
  if (keepsValue) r->SetAuxiliary(RCLXTree::intClone(value));
  return NameOf(r);
}

RCLXTree* StoredValue(const RCLRule* rule) {
  return rule ? RCLXTree::intClone(rule->auxiliary) : nullptr;
}

}  // namespace

RCLXTree* LLaddrul(RCLRule*, RCLXTree* call, RCLStuff*, RCLWorld* world) {
  RAtomList body;
  ArgWords(call, 1, body);
  return Teach(world, ArgAtom(call, 3), body, world->FindProc(ArgText(ProcArg(call, 5)), 1),
               nullptr, false);
}

RCLXTree* LLtrvrul(RCLRule*, RCLXTree* call, RCLStuff*, RCLWorld* world) {
  RAtomList body;
  if (RCLAtom* a = ArgAtom(call, 1)) body.Add(a);
  return Teach(world, ArgAtom(call, 4), body, Stock(kStockLLarg1), nullptr, false);
}

RCLXTree* LLaddval(RCLRule*, RCLXTree* call, RCLStuff*, RCLWorld* world) {
  RAtomList body;
  ArgWords(call, 1, body);
  return Teach(world, ArgAtom(call, 3), body, Stock(kStockLLgetval), ProcArg(call, 5), true);
}

RCLXTree* LLdefnum(RCLRule*, RCLXTree* call, RCLStuff*, RCLWorld* world) {
  RAtomList body;
  ArgWords(call, 7, body);
  return Teach(world, ArgAtom(call, 5), body, Stock(kStockLLgetval), ProcArg(call, 3), true);
}

RCLXTree* LLdefsubst(RCLRule*, RCLXTree* call, RCLStuff*, RCLWorld* world) {
  RAtomList body;
  // Arguments 1 to 3 are single atoms and 4 is a list, joined in that order as one body; a missing
  // atom is skipped and the body gets shorter.
  for (int i = 1; i <= 3; ++i)
    if (RCLAtom* a = ArgAtom(call, i)) body.Add(a);
  ArgWords(call, 4, body);
  return Teach(world, world->NewNonTerm("words"), body, Stock(kStockLLgetval), ProcArg(call, 6),
               true);
}

RCLXTree* LLdsnark(RCLRule*, RCLXTree* call, RCLStuff*, RCLWorld* world) {
  RAtomList body;
  ArgWords(call, 1, body);
  // The head is the sentence nonterminal, so the taught body makes a sentence by itself; the reply
  // waits in the auxiliary for LLbsnark.
  return Teach(world, Stock(kStockNtSentence), body, world->FindProc("LLbsnark", 0),
               ProcArg(call, 3), true);
}

RCLXTree* LLnontrm(RCLRule*, RCLXTree* call, RCLStuff*, RCLWorld* world) {
  if (!ArgAtom(call, 0)) return nullptr;
  return new RCLXTree(kXTerminal, world->NewNonTerm(ArgText(ProcArg(call, 0))));
}

RCLXTree* LLadcond(RCLRule*, RCLXTree* call, RCLStuff*, RCLWorld* world) {
  RCLAtom* name = ArgAtom(call, 0);
  if (!name) return nullptr;
  RCLRule* r = world->rules->FindRule(name);
  if (!r) {
    world->pendingLines.Add("can't find the rule", 0);
    return new RCLXTree(kXTerminal, name);
  }
  RCLAtom* precond = world->FindPrecond(ArgText(ProcArg(call, 2)), 1);
  // FindPrecond answers an atom here even for an unknown name; its precond field tells whether a
  // precondition stands behind it. The warning does not stop the assignment.
  if (!precond->precond) world->pendingLines.Add("precondition doesn't exist", 0);
  r->SetPrecondition(precond);
  return new RCLXTree(kXTerminal, name);
}

RCLXTree* LLgetval(RCLRule* rule, RCLXTree*, RCLStuff*, RCLWorld*) { return StoredValue(rule); }
RCLXTree* LLgetnmv(RCLRule* rule, RCLXTree*, RCLStuff*, RCLWorld*) { return StoredValue(rule); }

RCLXTree* LLambnmv(RCLRule* rule, RCLXTree*, RCLStuff*, RCLWorld* world) {
  if (!rule || !rule->name) return nullptr;
  // Same text as the rule's name but another atom kind, which keeps it apart from the name itself.
  return new RCLXTree(kXTerminal, world->NewAtom(rule->name->Text(), Stock(kStockAmbiguous)));
}

RCLXTree* LLbsnark(RCLRule* rule, RCLXTree*, RCLStuff*, RCLWorld* world) {
  const RCLXTree* reply = rule ? rule->auxiliary : nullptr;
  if (!reply) return nullptr;
  RAtomList words;
  // A reply may be a terminal with the atom on the tree itself or a list with atoms on its
  // children; both end up in words.
  if (reply->Type() == kXTerminal && reply->Atom()) words.Add(reply->Atom());
  for (int k = 0; k < reply->Count(); ++k)
    if (reply->Child(k) && reply->Child(k)->Atom()) words.Add(reply->Child(k)->Atom());
  RString text;
  world->ReconstructText(words, text, 0);
  world->ShowAndSay(text.Text());
  return nullptr;
}
