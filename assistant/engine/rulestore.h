// RuleStore: every rule of the rule language, in ordered indexes so that
// the parser, the evaluator and the procedures find a rule by its number,
// by its head and body, or by its body alone. Rules whose context condition
// holds are live (in the three live indexes), the others dead (in the dead
// index only). The store owns the rules filed in it. No lock: the engine's
// thread alone uses it.
#pragma once

#include <cstdint>

#include "assistant/engine/rclindex.h"
#include "assistant/engine/weakrule.h"
#include "core/base/tab.h"

class RCLAtom;
class RCLRule;
class RCLWorld;

class RuleStore {
 public:
  explicit RuleStore(RCLWorld* world);  // the world names the rules it renames
  ~RuleStore();  // destroys the dead rules, then the live ones
  RuleStore(const RuleStore&) = delete;
  RuleStore& operator=(const RuleStore&) = delete;

  // A live or dead rule by name ("rule" and decimal digits; "rule" alone is
  // number 0); null for any other name.
  RCLRule* FindRule(const RCLAtom* name) const;
  // The newest rule with the probe's head (when it has one) and body, and
  // its outcome when it has one; the count of such rules when asked.
  RCLRule* FindByExample(const RCLRule* probe, int* count = nullptr) const;
  // The newest rule of this head whose body is the one word, with this
  // outcome when not null.
  RCLRule* FindTrivialRule(RCLAtom* head, RCLAtom* word, RCLAtom* outcome, int* count = nullptr) const;

  // Files a new rule (the store owns it) as live: a filed rule of the same
  // name is destroyed first. A rule whose name is not "rule" and digits, or
  // whose number another filed rule holds, is renamed to the next free
  // "rule%d" (a console line says so), so every filed rule can be found.
  void AddRule(RCLRule* rule);
  // Unfile and destroy; a null rule or an unknown name is ignored.
  void ForgetRule(RCLRule* rule);
  void ForgetRule(const RCLAtom* name);
  void MakeLive(RCLRule* rule);
  void MakeDead(RCLRule* rule);
  // Unfiles without destroying: the caller owns the rule again.
  void DeIndexRule(RCLRule* rule);

  bool IsLive(const RCLRule* rule) const;
  bool IsDead(const RCLRule* rule) const;
  int LiveCount() const { return numbers.Count(); }
  int DeadCount() const { return dead.Count(); }
  // The live rules in number order.
  RCLRule* LiveAt(int ordinal) const;
  // Every rule: the live ones in number order, then the dead ones.
  void AllInOrder(Tab<RCLRule*>& out) const;
  // Visits the rules of an index in its order from the first one not below
  // the probe, for as long as visit(rule) returns true. The visit must not
  // change the index.
  template <typename Visit>
  static void WalkFrom(const RCLIndex& index, const RCLRule* probe, Visit visit) {
    for (int k = index.FindOrdRow(probe, kFindNotBelow); k >= 0; ++k) {
      RCLTreez* t = index.NodeAt(k);
      if (!t || !visit(static_cast<RCLRule*>(t->item))) return;
    }
  }

  RCLIndex numbers;      // live rules by number, unique
  RCLIndex headAndBody;  // live rules by head identity, then body atoms
  RCLIndex bodies;       // live rules by body atoms
  // The live rules that can start at any word (StartsOpen), in the order
  // of headAndBody: with a word's run of headAndBody, the rules that can
  // start where the input holds that word, found without walking a head's
  // other rules.
  RCLIndex openStarts;
  RCLIndex dead;         // dead rules by number, unique
  WeakRuleList topLevel, nothing, ambiguity;
  // Counts every change of the live rules, for the caches kept over them.
  uint64_t generation = 0;
  // Counts the changes of openStarts alone: what hangs on the first
  // symbols that are nonterminals (the parser's loop cliques) changes only
  // with them, not with each word-led rule taught.
  uint64_t openGeneration = 0;
  int32_t highestNumber = 0;  // of the "rule%d" names filed so far; never decreases

 private:
  void FileLive(RCLRule* rule);
  void TakeOutLive(RCLRule* rule);
  RCLRule* Newest(const RCLIndex& index, const RCLRule* probe, RCLAtom* outcome, int* count) const;
  RCLWorld* world;
};

// Whether the rule's first symbol is not a plain word (a nonterminal, a
// wild card, or no symbol at all): such a rule may start at any word.
bool StartsOpen(const RCLRule* rule);

// The comparators of the indexes.
int RuleNumberComp(const void* key, const void* item);
int RuleNtWdComp(const void* key, const void* item);
int RuleWordComp(const void* key, const void* item);
