// RCLRule: one rule of the rule language, at once a grammar production (the
// body is an instance of the head nonterminal) and a meaning (evaluating
// such an instance runs the outcome procedure). The rule store owns the
// rules filed in it; other objects keep them through weak holders.
#pragma once

#include <cstdint>

#include "assistant/procs/atom.h"
#include "core/base/tab.h"

class RCLXTree;
class RCLWorld;
class WeakRuleHolder;
struct RCLStuff;

// The number a rule name stands for when no other number is given.
constexpr int32_t kForeignRuleNumber = -999999;

// A precedence within a category.
struct RCLPrecedence {
  RCLAtom* category;  // counted
  double value;
};

// "rule" alone → 0, "rule" and decimal digits → their value, anything else
// (other characters, or digits past 2^31 - 1) → kForeignRuleNumber.
int32_t ParseRuleNumber(const char* name);

class RCLRule {
 public:
  // Head, a copy of the body and outcome (references taken), a fresh stamp.
  RCLRule(RCLAtom* head, const RAtomList& body, RCLAtom* outcome);
  // A rule to search the store with, never filed: it takes no stamp.
  struct Probe {};
  RCLRule(Probe, RCLAtom* head, const RAtomList& body, RCLAtom* outcome);
  // Tells every holder first, in registration order, then releases all.
  ~RCLRule();
  RCLRule(const RCLRule&) = delete;
  RCLRule& operator=(const RCLRule&) = delete;

  // Replaces the name; number ≥ 1 is stored as it is, otherwise the number
  // is read from the name (ParseRuleNumber).
  void SetRuleName(RCLAtom* name, int number);
  double SetPrecedence(RCLAtom* category, double value);
  double SetSelectOver(RCLAtom* category, double value);
  void SetPrecondition(RCLAtom* precond);
  // Take ownership of the tree (the old one is released).
  void SetContext(RCLXTree* tree);
  void SetAuxiliary(RCLXTree* tree);
  void AddMark(RCLAtom* mark) { marks.Add(mark); }
  bool HasMark(const RCLAtom* mark) const;

  // True without a context condition; else a copy of the condition is
  // evaluated: the atom "yes" is true, "no" false, another atom leaf true
  // when its number is non-zero; no value or any other node is false.
  bool Runnable(RCLStuff* stuff, RCLWorld* world) const;

  void AddHolder(WeakRuleHolder* holder) { holders.Add(holder); }
  // The last holder moves into the freed place.
  void RemoveHolder(WeakRuleHolder* holder);
  int HolderCount() const { return holders.Count(); }

  RCLAtom* name = nullptr;
  RCLAtom* head = nullptr;
  RAtomList body;
  RCLAtom* outcome = nullptr;
  RCLAtom* precondition = nullptr;
  RCLXTree* context = nullptr;
  RCLXTree* auxiliary = nullptr;
  RCLPrecedence* precedence = nullptr;
  RCLPrecedence* selectOver = nullptr;
  RAtomList marks;
  int64_t stamp = 0;
  int64_t creator = 0;
  int32_t number = 0;

 private:
  Tab<WeakRuleHolder*> holders;
};
