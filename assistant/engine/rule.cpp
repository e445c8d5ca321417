/*
 * Holds what a rule owns and how it is replaced, and turns rule names into numbers. Atoms are
 * counted references and trees are owned outright; the setters swap them and the destructor gives
 * them up after telling the holders. The store files rules by number, so SetRuleName sets name and
 * number together. Runnable evaluates the context condition, and changing that condition through
 * SetContext does not refile the rule.
 */
#include "assistant/engine/rule.h"

#include <cstring>

#include "assistant/engine/stock.h"
#include "assistant/engine/weakrule.h"
#include "assistant/engine/xtree.h"
#include "scene/types/uid.h"

// Reads "rule12" as 1 and then 12, and bare "rule" as 0 because the loop never runs. Leading zeros
// are dropped, so "rule07" and "rule7" give the same number.
int32_t ParseRuleNumber(const char* name) {
  if (!name || std::strncmp(name, "rule", 4) != 0) return kForeignRuleNumber;
  // Before each step n is at most INT32_MAX, so ten times n plus a digit fits in 64 bits.
  int64_t n = 0;
  for (const char* p = name + 4; *p; ++p) {
    if (*p < '0' || *p > '9') return kForeignRuleNumber;
    n = n * 10 + (*p - '0');
    // Past 32 bits the name stands for no number a rule can carry.
    if (n > INT32_MAX) return kForeignRuleNumber;
  }
  return static_cast<int32_t>(n);
}

namespace {

void DropPrecedence(RCLPrecedence*& p) {
  if (!p) return;
  Release(p->category);
  delete p;
  p = nullptr;
}

// The new category is counted before the old record is dropped, because both may name the same
// atom and the drop could release its last reference.
double StorePrecedence(RCLPrecedence*& p, RCLAtom* category, double value) {
  if (category) category->AddRef();
  DropPrecedence(p);
  p = new RCLPrecedence{category, value};
  return value;
}

// Counting first keeps the atom alive when the slot already holds it.
void ReplaceAtom(RCLAtom*& slot, RCLAtom* atom) {
  if (atom) atom->AddRef();
  Release(slot);
  slot = atom;
}

}  // namespace

RCLRule::RCLRule(RCLAtom* h, const RAtomList& b, RCLAtom* o) : RCLRule(Probe{}, h, b, o) {
  stamp = CurrentTimeStamp();
}

RCLRule::RCLRule(Probe, RCLAtom* h, const RAtomList& b, RCLAtom* o) : body(b) {
  ReplaceAtom(head, h);
  ReplaceAtom(outcome, o);
}

RCLRule::~RCLRule() {
  // Holders may unregister from inside RuleDying; each is told once.
  for (int i = 0; i < holders.Count(); ++i) holders[i]->RuleDying(this);
  DropPrecedence(precedence);
  DropPrecedence(selectOver);
  Release(name);
  Release(head);
  Release(outcome);
  Release(precondition);
  RCLXTree::Release(context);
  RCLXTree::Release(auxiliary);
  holders.Release();
}

void RCLRule::SetRuleName(RCLAtom* n, int num) {
  ReplaceAtom(name, n);
  number = num >= 1 ? num : ParseRuleNumber(name ? name->Text() : nullptr);
}

double RCLRule::SetPrecedence(RCLAtom* category, double value) { return StorePrecedence(precedence, category, value); }
double RCLRule::SetSelectOver(RCLAtom* category, double value) { return StorePrecedence(selectOver, category, value); }
void RCLRule::SetPrecondition(RCLAtom* p) { ReplaceAtom(precondition, p); }

// The rule is not moved between live and dead here; a caller changing a filed rule must settle
// that afterwards, as AttachTree does.
void RCLRule::SetContext(RCLXTree* tree) {
  RCLXTree::Release(context);
  context = tree;
}

void RCLRule::SetAuxiliary(RCLXTree* tree) {
  RCLXTree::Release(auxiliary);
  auxiliary = tree;
}

bool RCLRule::HasMark(const RCLAtom* mark) const {
  for (int i = 0; i < marks.Count(); ++i)
    if (marks[i] == mark) return true;
  return false;
}

// An unknown holder is ignored, and a holder added twice loses one entry per call.
void RCLRule::RemoveHolder(WeakRuleHolder* holder) {
  for (int i = 0; i < holders.Count(); ++i) {
    if (holders[i] == holder) {
      holders[i] = holders[holders.Count() - 1];
      holders.SetCount(holders.Count() - 1);
      return;
    }
  }
}

bool RCLRule::Runnable(RCLStuff* stuff, RCLWorld* world) const {
  if (!context) return true;
  // The evaluation works on a copy, so the stored condition is not handed to it.
  RCLXTree* copy = RCLXTree::intClone(context);
  RCLXTree* value = RCLXTree::Eval(copy, stuff, world);
  RCLXTree::Release(copy);
  bool result = false;
  if (value && value->Type() == kXTerminal && value->Atom()) {
    RCLAtom* a = value->Atom();
    if (a == Stock(kStockYes))
      result = true;
    else if (a == Stock(kStockNo))
      result = false;
    else
      result = a->number != 0;
  }
  // The atom belongs to the value tree, so the result is worked out before the tree goes.
  RCLXTree::Release(value);
  return result;
}
