// RCLParser: the chart parser of sentences. For each (nonterminal, start) it
// is asked for, it grows the parses of every nonterminal that is mutually
// left-recursive with it (its loop clique) bottom-up from their direct
// rules, feeding each finished parse into the rules that begin with its
// nonterminal, so left-recursive rules need no rewriting. Parses are kept
// per (nonterminal, start) for the sentence and pruned per span by
// select-over precedence, size and duplicates. Runs on the engine's thread.
#pragma once

#include <cstdint>
#include <memory>
#include <unordered_map>

#include "assistant/engine/rclindex.h"
#include "assistant/procs/atomlist.h"
#include "core/base/tab.h"

class RCLAtom;
class RCLRule;
class RCLWorld;
class RCLXTree;
class WeakRuleList;

struct ParseResult {
  RCLXTree* tree;  // owned rule node
  int end;         // exclusive input position
  int size;        // RuleNodes of the tree
};

// The parses of one nonterminal from one start.
struct ParseList {
  RCLAtom* nonterminal = nullptr;  // counted
  int start = 0;
  int reuses = 0;
  int state = 0;  // 0 new, 1 being parsed, 2 complete
  Tab<ParseResult> results;
};

// One step of a partly matched rule; items share their prefixes through
// the parent link.
struct ParseItem {
  ParseItem* parent;
  RCLRule* rule;
  int dot;       // body symbols matched
  int position;  // next input position
  RCLXTree* child;  // the tree of the last matched symbol (owned), null at dot 0
  int references;   // the agenda and the child items
};

// One claim of a parse: positions first..last for the category at value.
struct SelectOverItem {
  RCLAtom* category;
  double value;
  int first, last;
};

// The live rules of one head in the head index's order, and the places of
// those whose first symbol is not a plain word (a nonterminal, a wild card,
// or no symbol): a rule whose first symbol is a word can only start where
// the input holds that word.
struct HeadRules {
  Tab<RCLRule*> all;
  Tab<int> open;
};

class RCLParser {
 public:
  explicit RCLParser(RCLWorld* world);
  ~RCLParser();
  RCLParser(const RCLParser&) = delete;
  RCLParser& operator=(const RCLParser&) = delete;

  // A parse creates at most this many items; past it the sentence counts as
  // not understood, so an ambiguous grammar cannot grow without bound.
  static constexpr int64_t kShiftLimit = 2000000;

  // The one tree of the sentence (owned by the caller): its interpretation,
  // the not-understood node or the ambiguity node over every reading; null
  // for an empty input or without a top-level rule.
  RCLXTree* DoParse(const RAtomList& input);

  // The parses of X from i; the list stays the memo's.
  ParseList* ParseNonterminal(RCLAtom* nonterminal, int start);
  ParseList* GetParseList(RCLAtom* nonterminal, int start);
  // Appends copies of the child trees of the item and its count-1 nearest
  // ancestors to the node, first symbol first.
  void CollectChildren(ParseItem* item, int count, RCLXTree* node);
  void ReleaseItem(ParseItem* item);

  // The select-over claims of a tree starting at start, merged into list;
  // returns the first position after the tree.
  int SelectOverItems(const RCLXTree* tree, int start, Tab<SelectOverItem>& list);
  // Merges one claim into a list sorted by category, then first.
  static void MergeSelectOver(Tab<SelectOverItem>& list, const SelectOverItem& item);
  // 1 when a wins, -1 when b wins, 0 for no verdict.
  static int SelectOverVerdict(const Tab<SelectOverItem>& a, const Tab<SelectOverItem>& b);
  bool TreesEqual(const RCLXTree* a, const RCLXTree* b);
  // Sorts, then prunes each run of results of one end.
  void PruneList(ParseList* list);

  void ClearMemo();
  // The item count past which a parse is abandoned (tests lower it).
  int64_t shiftLimit = kShiftLimit;
  int64_t Shifts() const { return shifts; }
  int ItemsInUse() const { return itemsInUse; }
  bool OverLimit() const { return overLimit; }

  RCLWorld* world;
  RAtomList input;
  RCLIndex memo;
  Tab<ParseResult> results;

 private:
  ParseItem* NewItem(ParseItem* parent, RCLRule* rule, int dot, int position, RCLXTree* child);
  void Push(ParseItem* item);
  bool Matches(RCLAtom* symbol, RCLAtom* atom) const;
  bool QuickScanFails(const RCLRule* rule, int start) const;
  void Complete(ParseItem* item, int start, const Tab<RCLRule*>& recursive);
  bool Accepts(RCLRule* rule, RCLXTree* node);
  void TypeByMarks(RCLRule* rule, RCLXTree* node);
  void Step(ParseItem* item, int start, const Tab<RCLRule*>& recursive);
  RCLXTree* Choose();
  RCLXTree* MarkedNode(const WeakRuleList& list, const char* fallback);

  // The rules of a head, kept until the live rules change.
  const HeadRules& RulesOf(RCLAtom* head);
  // The rules of a head that can start at the position, in index order.
  void Candidates(const HeadRules& rules, int start, Tab<RCLRule*>& out) const;

  std::unordered_map<const RCLAtom*, std::unique_ptr<HeadRules>> heads;
  uint64_t headsGeneration = ~uint64_t{0};
  Tab<ParseItem*> blocks;
  ParseItem* freeItems = nullptr;
  int itemsInUse = 0;
  Tab<ParseItem*> agenda;
  int64_t shifts = 0;
  bool overLimit = false;
  // A halt asked for while the sentence was being parsed.
  bool halted = false;
};

