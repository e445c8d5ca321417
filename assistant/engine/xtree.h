// RCLXTree: the one tree type of the rule engine. A sentence's parse, a
// rule's context condition and auxiliary data, every value of evaluation
// and the arguments of built-in procedures are trees of these nodes. A node
// owns its children and its text; atoms are shared and counted. A tree has
// one owner and is copied, never shared: whoever receives a returned tree
// owns it and drops it with Release.
//
// Nodes come from a pool of their own (blocks of 256, never returned to the
// system). The pool has no lock: trees live on the engine's thread only.
#pragma once

#include <cstddef>
#include <cstdint>

class RCLAtom;
class RCLWorld;
class XmlNode;
struct RCLStuff;

enum RCLXTreeType : uint32_t {
  kXTerminal = 0,   // atom: the value (word, number, string, reference ...)
  kXList = 1,       // atom: usually null; the call's atom for an argument list
  kXRuleCall = 2,   // atom: the rule's name ("rule%d")
  kXProcCall = 3,   // atom: the built-in procedure
  kXError = 4,      // text: the message
  kXReturn = 5,     // child: the returned value
  kXJump = 6,       // the go-to procedures' result
  // 4 to 8 stop an evaluation; 7 and 8 come from the procedure library.
  kXFirstStop = 4,
  kXLastStop = 8,
};

class RCLXTree {
 public:
  static constexpr int kInline = 4;
  static constexpr int kNodesPerBlock = 256;

  // A fresh node: no nonterminal, no text, no children; takes a reference
  // on the atom.
  explicit RCLXTree(uint32_t type, RCLAtom* atom = nullptr);
  // An error node (type 4) carrying a copy of the message.
  explicit RCLXTree(const char* message);
  // Releases the atoms, frees the text and every child (the node itself
  // goes back to the pool through operator delete).
  ~RCLXTree();
  RCLXTree(const RCLXTree&) = delete;
  RCLXTree& operator=(const RCLXTree&) = delete;

  static void* operator new(size_t size);
  static void operator delete(void* node);

  // Drops a whole tree; null is ignored.
  static void Release(RCLXTree* tree);
  // A deep copy; null gives null.
  static RCLXTree* intClone(const RCLXTree* tree);

  // Appends a child (null allowed); capacity grows to count + count / 2.
  void Append(RCLXTree* child);
  // Room for n children in all, so appending them grows nothing.
  void Reserve(int n);
  // Releases the child at the index and moves the later ones down.
  void Delete(int index);
  void SetNonTerm(RCLAtom* nonterminal);
  // Takes the child out of its slot without releasing it; the slot is null.
  RCLXTree* TakeChild(int index);
  // Fills a slot TakeChild emptied with the child (taken over).
  void PutChild(int index, RCLXTree* child);

  // Rule and call nodes reachable through rule and call nodes: the size of
  // a parse.
  int RuleNodes() const;
  // Nodes naming the atom (terminals and rule calls); 0 for a null tree.
  static int CheckUsageOf(const RCLXTree* tree, const RCLAtom* atom);
  // The same walk, counting atoms of a set sorted by identity.
  static int DependsOn(const RCLXTree* tree, RCLAtom* const* sortedSet, int setCount);

  // Appends the tree to the parent as an "XTree" element (children nested).
  static void AddToXML(XmlNode* parent, const RCLXTree* tree);

  // The value of a tree: a new tree owned by the caller, or null. The tree
  // is not changed. Failures are error values, never exceptions.
  static RCLXTree* Eval(const RCLXTree* tree, RCLStuff* stuff, RCLWorld* world);
  // A copy in which calls of rules marked "PreEvaluate" are replaced by
  // their values.
  static RCLXTree* PreEvaluate(const RCLXTree* tree, RCLStuff* stuff, RCLWorld* world);

  RCLAtom* Atom() const { return atom; }
  RCLAtom* NonTerm() const { return nonterminal; }
  const char* Text() const { return text; }
  uint32_t Type() const { return type; }
  int Count() const { return count; }
  uint32_t Capacity() const { return capacity; }
  RCLXTree* Child(int i) const { return children[i]; }
  bool IsStop() const { return type >= kXFirstStop && type <= kXLastStop; }
  // Starts loading what the children after child i will need, for a walk
  // over a long list in order.
  void PrefetchAhead(int i) const;

  // Nodes handed out and not yet returned to the pool, for tests that check
  // a run gives back what it took.
  static int64_t LiveNodes();

 private:
  RCLAtom* atom;
  RCLXTree** children;
  RCLXTree* inlineSlots[kInline];
  RCLAtom* nonterminal;
  char* text;
  uint32_t type;
  int32_t count;
  uint32_t capacity;

  // A node like the given one (type, atoms, a copy of the text) with room
  // for its children: the inline slots for up to 4, else n + n / 2.
  static RCLXTree* Shell(const RCLXTree* like);
  void Grow(uint32_t capacity);
};

// A list's children and their atoms are scattered over memory and each
// costs a wait of its own: the child some steps ahead, and the atom of
// one nearer (its node loaded by then), start loading while this one is
// worked on. Forced inline: as a call of its own, the compiler finds it
// changes nothing and drops it, loads and all.
__attribute__((always_inline)) inline void RCLXTree::PrefetchAhead(int i) const {
  constexpr int kNode = 8, kAtom = 4;
  if (i + kNode < count) __builtin_prefetch(children[i + kNode]);
  if (i + kAtom < count && children[i + kAtom]) __builtin_prefetch(children[i + kAtom]->atom);
}
