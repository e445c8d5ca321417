// RCLParser: the chart parser of sentences. For each (nonterminal, start) it
// is asked for, it grows the parses of every nonterminal that is mutually
// left-recursive with it (its loop clique) bottom-up from their direct
// rules, feeding each finished parse into the rules that begin with its
// nonterminal, so left-recursive rules need no rewriting. Parses are kept
// per (nonterminal, start) for the sentence and pruned per span by
// select-over precedence, size and duplicates. Runs on the engine's thread.
//
// The parses of one sentence share their subtrees: a result's children are
// the trees of other results and one leaf per input position, all owned by
// the parser until the memo is emptied, so a parse costs one node however
// long its children are. Requests for the parses of a nonterminal nest on a
// stack of frames of the parser's own, never on the thread's stack, and a
// parse is bounded in items, work and depth: past a bound it stops and the
// sentence counts as not understood, with the reason on the console.
#pragma once

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "assistant/engine/inputscan.h"
#include "assistant/engine/rclindex.h"
#include "assistant/procs/atomlist.h"
#include "core/base/tab.h"

class RCLAtom;
class RCLRule;
class RCLWorld;
class RCLXTree;
class WeakRuleList;

struct ParseResult {
  RCLXTree* tree;  // rule node, the parser's (its children shared with other results)
  int end;         // exclusive input position
  int size;        // RuleNodes of the tree
  int depth;       // nodes on the longest path from the tree down to a leaf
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
  RCLXTree* child;  // the tree of the last matched symbol (the parser's), null at dot 0
  int references;   // the agenda and the child items
  int childSize;    // RuleNodes of the child
  int childDepth;   // depth of the child, 0 without one
  bool resumed;     // the item waited for the parses of its next symbol
};

// One claim of a parse: positions first..last for the category at value.
struct SelectOverItem {
  RCLAtom* category;
  double value;
  int first, last;
};

class RCLParser {
 public:
  explicit RCLParser(RCLWorld* world);
  ~RCLParser();
  RCLParser(const RCLParser&) = delete;
  RCLParser& operator=(const RCLParser&) = delete;

  // A parse creates at most this many items; past it the sentence counts as
  // not understood, so an ambiguous grammar cannot grow without bound.
  // Each item makes at most one result node, so this also bounds memory:
  // about 250 bytes an item at most, with the result, its node and what
  // pruning keeps of it. A 500-term sum takes 376,000.
  static constexpr int64_t kShiftLimit = 500000;
  // Steps of every kind a parse may take: items, results looked at for an
  // item, rules tried, nodes walked by pruning. Bounds its time where few
  // items are made but many candidates are looked at.
  static constexpr int64_t kWorkLimit = 60000000;
  // The deepest parse tree kept: the evaluator, the printers and the copy
  // walk trees by recursion, on the engine thread's stack.
  static constexpr int kDepthLimit = 3000;

  // The most readings of a whole sentence offered to choose from: each is
  // checked, printed and listed for the user, and past a few dozen the
  // choice means nothing.
  static constexpr int kReadingLimit = 100;

  // Why a parse stopped before its end.
  enum StopReason { kNotStopped, kTooManyItems, kTooMuchWork, kTooDeep, kTooManyReadings, kHalted };

  // The one tree of the sentence (owned by the caller): its interpretation,
  // the not-understood node or the ambiguity node over every reading; null
  // for an empty input or without a top-level rule.
  RCLXTree* DoParse(const RAtomList& input);

  // The parses of X from i; the list stays the memo's, and its trees the
  // parser's (copy them to keep them past the next ClearMemo). The input is
  // taken in at the first request after ClearMemo: set it before that.
  ParseList* ParseNonterminal(RCLAtom* nonterminal, int start);
  ParseList* GetParseList(RCLAtom* nonterminal, int start);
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

  // Empties the memo and frees every tree the parses made. Call it before
  // parsing a new input.
  void ClearMemo();

  // Whether the parse must stop now; once true it stays so until the next
  // sentence. The one place that decides, checked before every item.
  bool MustStop();
  // Stops the parse for the reason (the first reason given is kept).
  void Stop(StopReason reason);

  // The bounds past which a parse is abandoned (tests lower them).
  int64_t shiftLimit = kShiftLimit;
  int64_t workLimit = kWorkLimit;
  int depthLimit = kDepthLimit;
  int readingLimit = kReadingLimit;
  int64_t Shifts() const { return shifts; }
  int64_t Work() const { return spent; }
  int ItemsInUse() const { return itemsInUse; }
  bool OverLimit() const { return stop != kNotStopped; }
  StopReason Stopped() const { return stop; }

  RCLWorld* world;
  RAtomList input;
  RCLIndex memo;
  Tab<ParseResult> results;  // trees the parser's, like the memo's

 private:
  // One request being parsed: the clique of a nonterminal from a start.
  struct Frame {
    ParseList* found;                // the requested list
    int start;
    Tab<RCLAtom*> members;           // the loop clique, sorted by identity
    std::vector<RCLRule*> recursive; // rules whose first symbol is a member
    int base;                        // the agenda's size when the frame opened
  };

  ParseItem* NewItem(ParseItem* parent, RCLRule* rule, int dot, int position, RCLXTree* child, int childSize,
                     int childDepth);
  void Push(ParseItem* item);
  bool Matches(RCLAtom* symbol, RCLAtom* atom) const;
  bool QuickScanFails(const RCLRule* rule, int start) const;
  void OpenFrame(ParseList* list);
  void CloseFrame();
  void AbandonFrame();
  // False when the item waits on the agenda for a frame it opened.
  bool Step(ParseItem* item, const Frame& frame);
  void Complete(ParseItem* item, const Frame& frame);
  bool Accepts(RCLRule* rule, RCLXTree* node);
  // Whether the node of the rule is dropped for child k alone (associativity
  // and precedence look at one child at a time).
  bool ChildRejected(const RCLRule* rule, int k, const RCLXTree* child) const;
  void TypeByMarks(RCLRule* rule, RCLXTree* node);
  RCLXTree* Choose();
  RCLXTree* MarkedNode(const WeakRuleList& list, const char* fallback);
  RCLXTree* Abandoned();
  // The leaf of the atom at the position, one per position and parse.
  RCLXTree* Leaf(int position);
  void FreeChart();
  // Frees a node whose children belong to the chart.
  static void FreeChartNode(RCLXTree* node);
  // Structural hash agreeing with TreesEqual, kept per node for the parse.
  uint64_t ShapeHash(const RCLXTree* tree);

  // What hangs on the rules that may start at any word (StartsOpen) alone,
  // kept until one of them comes or goes, not thrown away with each rule
  // taught: a head's such rules in index order, and the loop clique of a
  // nonterminal (no other rule makes or breaks a loop).
  const Tab<RCLRule*>& OpenRulesOf(RCLAtom* head);
  const Tab<RCLAtom*>& CliqueOf(RCLAtom* nonterminal);
  void SyncRuleCaches();
  // The rules of a head that can start at the position, in index order,
  // kept for the head and the word there until the live rules change.
  void Candidates(RCLAtom* head, int start, Tab<RCLRule*>& out);
  void FindCandidates(RCLAtom* head, RCLAtom* word, Tab<RCLRule*>& out);

  struct HeadAndWord {
    const RCLAtom* head;
    const RCLAtom* word;
    bool operator==(const HeadAndWord& o) const { return head == o.head && word == o.word; }
  };
  struct HeadAndWordHash {
    size_t operator()(const HeadAndWord& k) const {
      return std::hash<const void*>()(k.head) * 31 + std::hash<const void*>()(k.word);
    }
  };
  std::unordered_map<HeadAndWord, std::unique_ptr<Tab<RCLRule*>>, HeadAndWordHash> candidates;
  uint64_t candidatesGeneration = ~uint64_t{0};
  std::unordered_map<const RCLAtom*, std::unique_ptr<Tab<RCLRule*>>> opens;
  std::unordered_map<const RCLAtom*, std::unique_ptr<Tab<RCLAtom*>>> cliques;
  uint64_t openGeneration = ~uint64_t{0};
  Tab<ParseItem*> blocks;
  ParseItem* freeItems = nullptr;
  int itemsInUse = 0;
  Tab<ParseItem*> agenda;
  std::vector<Frame> frames;
  Tab<RCLXTree*> chart;   // every rule node the parse made
  Tab<RCLXTree*> leaves;  // per input position, null until needed
  std::unordered_map<const RCLXTree*, uint64_t> hashes;
  InputScan scan;
  bool scanned = false;  // the scan and the leaves are of the current input
  int64_t shifts = 0;
  int64_t spent = 0;
  StopReason stop = kNotStopped;
};

